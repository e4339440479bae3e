#!/usr/bin/env bash
# The window's generation benchmark: makes the 2 x 65,535-record workbook (once, into
# build/bench-data/), builds, and runs bench_gui_generate offscreen. Extra arguments go to it
# (for instance --runs 5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --bench
scripts/build.sh
data=build/bench-data
mkdir -p "$data"
if [ ! -f "$data/merge-bench.xls" ]; then
    echo "Writing $data/merge-bench.xls ..."
    /usr/bin/python3 scripts/make_merge_bench_xls.py "$data/merge-bench.xls"
fi
QT_QPA_PLATFORM=offscreen exec build/bench/bench_gui_generate "$data/merge-bench.xls" "$@"
