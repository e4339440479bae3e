#!/usr/bin/env bash
# Builds the Debian package build/qinghe-merge_<version>_<arch>.deb and shows what lintian says
# of it. Install it with: apt install ./build/qinghe-merge_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package
# The same sources give the same package, byte for byte: every time stamp in it is the date of
# the last release in the package changelog unless the caller sets one.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date -u -d "$(sed -n 's/^ -- .*>  //p' app/package/changelog | head -n 1)" +%s)}
export SOURCE_DATE_EPOCH
scripts/build.sh
rm -f build/qinghe-merge_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/qinghe-merge_*.deb)
echo "$deb"
# lintian's findings are shown, not fatal: the package is built for the office's own machines,
# not for the distribution's archive.
lintian --info "$deb" || true
