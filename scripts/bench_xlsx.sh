#!/usr/bin/env bash
# Reads the benchmark sheets (1,048,576 and 65,535 rows × 20 columns) with our reader and with
# openpyxl in read-only mode, and prints time and peak RSS of each; then times the XML readers
# alone on the same parts (see bench/README.md).
# Usage: scripts/bench_xlsx.sh [BUILD_DIR]   (default build/; the sheets go to BUILD_DIR/bench-data)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bench="$build/bench/bench_xlsx_read"
[ -x "$bench" ] || { echo "build $bench first (scripts/build.sh)"; exit 1; }
data="$build/bench-data"
"$bench" --generate "$data"

for rows in 65535 1048576; do
    file="$data/rows-$rows.xlsx"
    echo "== $file"
    echo "-- ours"
    "$bench" "$file"
    echo "-- openpyxl $(/usr/bin/python3 -c 'import openpyxl; print(openpyxl.__version__)') read_only=True"
    /usr/bin/python3 - "$file" <<'PY'
import resource, sys, time
import openpyxl
start = time.monotonic()
book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
cells = 0
for row in book.worksheets[0].iter_rows(values_only=True):
    for value in row:
        if value is not None:
            cells += 1
elapsed = time.monotonic() - start
print("  %d cells, read %d ms (%d cells/s), peak RSS %d MiB"
      % (cells, elapsed * 1000, cells / elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024))
PY
done

# The XML readers compared on the same worksheet parts (our scanner, libexpat, QXmlStreamReader).
for rows in 65535 1048576; do
    "$build/bench/bench_xml_parsers" "$data/rows-$rows.xlsx" --runs "$([ $rows = 65535 ] && echo 3 || echo 1)"
done
