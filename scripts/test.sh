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

# Every C++ file is in the style of .clang-format; a file that is not fails the
# run and the difference is shown.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror

# The benchmarks are built here too, not run: a change that breaks one fails.
build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZELTRIN_SANITIZE=ON -DZELTRIN_BUILD_TESTS=ON \
  -DZELTRIN_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The fuzz targets, each on its corpus and a fixed number of new inputs from a
# fixed seed, in a build of their own with clang and libFuzzer.
fuzz=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELTRIN_BUILD_FUZZ=ON -DZELTRIN_BUILD_TESTS=OFF -DZELTRIN_BUILD_UI=OFF \
  -DZELTRIN_WITH_ODBC=OFF
cmake --build "$fuzz" -j"$(nproc)" --target zeltrin_fuzz
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  found=$(mktemp -d)
  "$fuzz/fuzz/$target" -runs=20000 -seed=1 -max_len=256 -max_total_time=30 -timeout=10 \
    -artifact_prefix="$fuzz/$target-" "$found" "$corpus"
  rm -rf "$found"
done
