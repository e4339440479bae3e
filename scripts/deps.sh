#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, only those that are missing.
set -euo pipefail
want=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-translations-l10n libisal-dev
      libminizip-dev zlib1g-dev fonts-wqy-microhei python3 python3-xlrd python3-openpyxl clang
      libclang-rt-14-dev dpkg-dev file desktop-file-utils appstream man-db
      libreoffice-calc-nogui) # a third reader of the saved files in the round-trip test
if [ "${1:-}" = "--bench" ]; then want+=(python3-pandas); fi
if [ "${1:-}" = "--package" ]; then want+=(lintian); fi
missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
