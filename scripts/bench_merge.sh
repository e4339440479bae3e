#!/usr/bin/env bash
# The merge benchmark: makes the 2 x 65,535-record workbook (once, into build/bench-data/,
# shared with bench_read.sh), builds, and runs bench_merge: our `both` job by stage and end to
# end beside the pandas job.
# Extra arguments go to bench_merge (for instance --runs 5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --bench
scripts/build.sh
workbook=$(scripts/bench_workbook.sh)
exec build/bench/bench_merge "$workbook" --cli build/qinghe-merge-cli \
    --pandas scripts/bench_merge_pandas.py --python /usr/bin/python3 --work "$(dirname "$workbook")" "$@"
