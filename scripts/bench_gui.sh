#!/usr/bin/env bash
# The window's generation benchmark: makes the 2 x 65,535-record workbook (once, into
# build/bench-data/, shared with bench_read.sh and bench_merge.sh), builds, and runs
# bench_gui_generate offscreen. Extra arguments go to it
# (for instance --runs 5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --bench
scripts/build.sh
workbook=$(scripts/bench_workbook.sh)
QT_QPA_PLATFORM=offscreen exec build/bench/bench_gui_generate "$workbook" "$@"
