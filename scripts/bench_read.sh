#!/usr/bin/env bash
# Reading benchmark: our reader (bench/bench_read) against xlrd on the same generated
# workbook (two sheets of 65,535 rows x 20 columns), printed as a table.
set -euo pipefail
cd "$(dirname "$0")/.."
data=$(scripts/bench_workbook.sh)
if [ ! -x build/bench/bench_read ]; then
    scripts/build.sh
fi

ours=$(build/bench/bench_read "$data")
theirs=$(/usr/bin/python3 - "$data" <<'PY'
import resource, sys, time
import xlrd
start = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1])
cells = 0
for sheet in book.sheets():
    for r in range(sheet.nrows):
        for cell in sheet.row(r):
            if cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                cells += 1
                _ = cell.value
elapsed = (time.perf_counter() - start) * 1000
print("xlrd_cells %d" % cells)
print("xlrd_read_ms %.0f" % elapsed)
print("xlrd_peak_rss_mb %.0f" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
PY
)
get() { printf '%s\n%s\n' "$ours" "$theirs" | awk -v k="$1" '$1 == k { print $2 }'; }

printf 'file: %s (%s MB), %s cells in two sheets\n' "$data" "$(get file_mb)" "$(get raw_cells)"
printf '%-44s %12s %14s\n' "step" "time (ms)" "peak RSS (MB)"
printf '%-44s %12s %14s\n' "ours: open + decode every cell (reader)" "$(get raw_read_ms)" "$(get raw_peak_rss_mb)"
printf '%-44s %12s %14s\n' "ours: Connect + Open both + ValueOf every cell" "$(get connect_open_value_ms)" ""
printf '%-44s %12s %14s\n' "ours: Connect + Open both + TextOf every cell" "$(get connect_open_read_ms)" ""
printf '%-44s %12s %14s\n' "ours: LocateKey of every key in the other" "$(get locate_ms)" "$(get peak_rss_mb)"
printf '%-44s %12s %14s\n' "ours: Connect (globals, shared strings)" "$(get connect_ms)" ""
printf '%-44s %12s %14s\n' "ours: Open both as a merge, one after other" "$(get open_both_in_turn_ms)" ""
printf '%-44s %12s %14s\n' "ours: Open both as a merge, at once" "$(get open_both_at_once_ms)" ""
printf '%-44s %12s %14s\n' "xlrd: open_workbook + every cell value" "$(get xlrd_read_ms)" "$(get xlrd_peak_rss_mb)"
awk -v a="$(get xlrd_read_ms)" -v b="$(get raw_read_ms)" -v v="$(get connect_open_value_ms)" \
    -v c="$(get connect_open_read_ms)" \
    'BEGIN { printf "speed-up over xlrd: reader %.1fx, sheet tables with values %.1fx, with text forms %.1fx\n", a / b, a / v, a / c }'
