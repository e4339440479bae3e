#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, GUI, oracle and fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
if [ -x scripts/fuzz.sh ]; then
    scripts/fuzz.sh
fi
