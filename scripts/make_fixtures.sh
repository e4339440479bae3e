#!/usr/bin/env bash
# Regenerates the .xls fixtures in tests/data/ from their .fods sources with LibreOffice
# (headless). The .xls files are committed; run this only after changing a source. Needs the
# Debian package libreoffice-calc (not installed by deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../tests/data"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for src in *.fods; do
    soffice -env:UserInstallation="file://$profile" --headless \
        --convert-to 'xls:MS Excel 97' --outdir . "$src" >/dev/null
    echo "made ${src%.fods}.xls"
done
