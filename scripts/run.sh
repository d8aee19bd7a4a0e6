#!/usr/bin/env bash
# Installs the packages, builds Zeltrin and starts it on the embedded SQLite database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh

build=build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELTRIN_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)"

# The embedded database with the four empty test tables, made once.
data="$root/data"
mkdir -p "$data"
database="$data/bank.db"
if [ ! -e "$database" ]; then
  rm -f "$database.new"
  sqlite3 "$database.new" < sql/sqlite/schema.sql
  mv "$database.new" "$database"
fi

# Settings that point the SQLite provider at it, unless the user has settings already.
if [ ! -e "$data/Options.ini" ]; then
  printf '[General]\nDriver=SQLite\nConnectionString=Provider=SQLite;Data Source="%s"\n' \
    "${database//\"/\"\"}" > "$data/Options.ini"
fi

cd "$data"
exec "$root/$build/ui/zeltrin"
