#!/usr/bin/env bash
# Installs the packages, builds Zeltrin and starts it on the embedded SQLite database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELTRIN_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)"

if [ ! -x "$build/ui/zeltrin" ]; then
  echo "Zeltrin is built, but the window does not exist yet: there is no program to start." >&2
  exit 1
fi
