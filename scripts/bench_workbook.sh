#!/usr/bin/env bash
# Makes the shared benchmark workbook (two sheets of 65,535 rows x 20 columns) once, into
# build/bench-data/bench.xls, and prints its path. Used by the bench_*.sh scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
data=build/bench-data/bench.xls
if [ ! -f "$data" ]; then
    mkdir -p "$(dirname "$data")"
    /usr/bin/python3 scripts/make_bench_xls.py "$data" >&2
fi
echo "$data"
