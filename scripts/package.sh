#!/usr/bin/env bash
# Builds the Debian package build/qinghe-merge_<version>_<arch>.deb and shows what lintian says
# of it. Install it with: apt install ./build/qinghe-merge_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package
scripts/build.sh
rm -f build/qinghe-merge_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/qinghe-merge_*.deb)
echo "$deb"
# lintian's findings are shown, not fatal: the package is built for the office's own machines,
# not for the distribution's archive.
lintian --info "$deb" || true
