#!/usr/bin/env bash
# Builds the program, then grabs the main window (with a workbook loaded) and the about box
# to PNG files: scripts/screenshots.sh [OUTPUT_FOLDER [WORKBOOK]]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
workbook=${2:-tests/data/sample.xls}
scripts/build.sh
mkdir -p "$out"
libs="Qt6Widgets Qt6Gui Qt6Core Qt6Test zlib"
pkg-config --exists libisal && libs="$libs libisal"
pkg-config --exists minizip && libs="$libs minizip"
g++ -std=c++20 -fPIC -pthread -I. -o build/screenshots scripts/screenshots.cpp \
    build/libqinghe_gui.a build/libqinghe_engine.a $(pkg-config --cflags --libs $libs)
if [ -f "$workbook" ]; then
    QT_QPA_PLATFORM=offscreen build/screenshots "$out" "$workbook"
else
    QT_QPA_PLATFORM=offscreen build/screenshots "$out"
fi
ls "$out"/*.png
