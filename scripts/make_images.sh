#!/usr/bin/env bash
# Redraws the pictures in app/images (logo, about button, workbook button, program icon).
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The scalable icon needs Qt's SVG module (Debian: qt6-svg-dev); without it only the PNG sizes
# are drawn.
modules=Qt6Gui svg=
if pkg-config --exists Qt6Svg; then modules="Qt6Gui Qt6Svg" svg=-DHAVE_SVG; fi
g++ -std=c++20 -fPIC $svg -o "$tmp/make_images" scripts/make_images.cpp \
    $(pkg-config --cflags --libs $modules)
QT_QPA_PLATFORM=offscreen "$tmp/make_images" app/images
