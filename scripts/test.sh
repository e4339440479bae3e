#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the fuzz targets for a bounded time
# first, then the CTest suite built with the sanitizers, then the CTest suite itself (unit, GUI
# offscreen, oracle and command-line tests), so that CTest's summary is the closing line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
fuzz_status=0
if [ -x scripts/fuzz.sh ]; then
    scripts/fuzz.sh || fuzz_status=$?
fi
sanitize_status=0
scripts/sanitize.sh || sanitize_status=$?
export QT_QPA_PLATFORM=offscreen
ctest_status=0
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 900 || ctest_status=$?
if [ "$fuzz_status" -ne 0 ]; then
    echo "fuzzing found a problem (see above)" >&2
    exit "$fuzz_status"
fi
if [ "$sanitize_status" -ne 0 ]; then
    echo "the tests built with the sanitizers failed (see above)" >&2
    exit "$sanitize_status"
fi
exit "$ctest_status"
