#!/usr/bin/env bash
# Installs the packages, starts the test database servers, builds with the
# sanitizers and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

for setup in scripts/test-env.d/*.sh; do
  # shellcheck source=/dev/null
  source "$setup"
done

build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZELTRIN_SANITIZE=ON -DZELTRIN_BUILD_TESTS=ON
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
