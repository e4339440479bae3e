#!/usr/bin/env bash
# The merge benchmark: makes the 2 x 65,535-record workbook (once, into build/bench-data/),
# builds, and runs bench_merge: our `both` job by stage and end to end beside the pandas job.
# Extra arguments go to bench_merge (for instance --runs 5).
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
exec build/bench/bench_merge "$data/merge-bench.xls" --cli build/qinghe-merge-cli \
    --pandas scripts/bench_merge_pandas.py --python /usr/bin/python3 --work "$data" "$@"
