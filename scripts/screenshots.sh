#!/usr/bin/env bash
# Builds the program, then grabs every window and dialog state to PNG files in
# build/screenshots/ (or OUTPUT_FOLDER): on a desktop-sized screen, and again with the names
# starting "small-" on a 1400×1000 screen at twice the scale.
#   scripts/screenshots.sh [OUTPUT_FOLDER [WORKBOOK]]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
workbook=${2:-tests/data/sample.xls}
scripts/build.sh
cmake --build build --target qinghe-screenshots
mkdir -p "$out"
screens=$(pwd)/tests/data
QT_QPA_PLATFORM="offscreen:configfile=$screens/offscreen-1920x1080.json" \
    build/qinghe-screenshots "$out" "$workbook"
QT_QPA_PLATFORM="offscreen:configfile=$screens/offscreen-1400x1000.json" QT_SCALE_FACTOR=2 \
    build/qinghe-screenshots "$out" "$workbook" small-
ls "$out"/*.png
