#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ -x build/qinghe-merge ]; then
    exec build/qinghe-merge "$@"
fi
build/qinghe-merge-cli --help
build/qinghe-merge-cli sheets tests/data/sample.xls
