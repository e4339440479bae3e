#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack from the build, unpacked into a
# temporary root, its programs run from there, its desktop entry and metadata validated, and
# the icon and manual pages found where the desktop and man look for them.
# tests/package_test.sh BUILD_DIR SOURCE_DIR VERSION; exit 77 (skipped) without dpkg-deb.
set -euo pipefail
build=$1 source=$2 version=$3
for tool in dpkg-deb cpack; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (Debian: dpkg, cmake)"
        exit 77
    fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Made twice, a second apart, with one given time for every time stamp: the same bytes.
export SOURCE_DATE_EPOCH=1700000000
for pkg in pkg again; do
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/$pkg" >"$tmp/cpack.log" 2>&1 ||
        { cat "$tmp/cpack.log"; fail "cpack could not make the package"; }
    [ "$pkg" = again ] || sleep 1
done
cmp -s "$tmp"/pkg/*.deb "$tmp"/again/*.deb || fail "two packages of the same build differ"
TZ=UTC dpkg-deb -c "$tmp"/pkg/*.deb | grep -v ' 2023-11-14 ' && fail "a file's time is not SOURCE_DATE_EPOCH"
unset SOURCE_DATE_EPOCH
deb=$(ls "$tmp"/pkg/qinghe-merge_"$version"_*.deb) || fail "no qinghe-merge_${version}_<arch>.deb"
[ "$(basename "$deb")" = "qinghe-merge_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "unexpected package name $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in fonts-wqy-microhei qt6-translations-l10n libqt6widgets6 libminizip1; do
    [[ "$depends" == *"$wanted"* ]] || fail "Depends lacks $wanted: $depends"
done

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
[ "$("$bin/qinghe-merge-cli" --version)" = "qinghe-merge-cli $version" ] || fail "cli --version"
[ "$("$bin/qinghe-merge" --version)" = "qinghe-merge $version" ] || fail "gui --version"
"$bin/qinghe-merge" --help | grep -q "用法" || fail "gui --help is not the Chinese usage"
# An unknown option is refused with the usage, before any window; Qt's own options are not.
set +e
"$bin/qinghe-merge" --no-such-option 2>"$tmp/option.err" >/dev/null
status=$?
set -e
[ "$status" -eq 2 ] || fail "an unknown option ended with status $status"
grep -q "不认识的选项 --no-such-option" "$tmp/option.err" && grep -q "用法" "$tmp/option.err" ||
    fail "unknown option message: $(cat "$tmp/option.err")"
[ "$("$bin/qinghe-merge" -style Fusion --version)" = "qinghe-merge $version" ] ||
    fail "a Qt option with its value was refused"

# The main job, from the unpacked program.
"$bin/qinghe-merge-cli" both "$source/tests/data/sample.xls" --first '工资$' --second '其他工资$' \
    --tick '工资$:基本工资' --tick '其他工资$:补贴' --output "$tmp/结果.xlsx" --report "$tmp/report.txt" \
    >"$tmp/both.out" || fail "both from the package failed"
grep -q "匹配 2 行" "$tmp/both.out" || fail "both reported: $(cat "$tmp/both.out")"
/usr/bin/python3 - "$tmp/结果.xlsx" <<'PY' || fail "the saved workbook does not hold both tables"
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
assert book["Sheet1"].max_row > 3 and book["Sheet2"].max_row > 3, "tables missing"
PY

# Without a display the window says so in Chinese instead of aborting inside Qt.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/qinghe-merge" 2>"$tmp/nodisplay.err"
status=$?
set -e
[ "$status" -eq 1 ] || fail "without a display the GUI ended with status $status"
grep -q "qinghe-merge-cli" "$tmp/nodisplay.err" || fail "no-display message: $(cat "$tmp/nodisplay.err")"

desktop="$root/usr/share/applications/qinghe-merge.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# Validated with its network checks: an address that cannot be reached is a finding.
appstreamcli validate "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
grep -qx 'Exec=qinghe-merge %f' "$desktop" || fail "Exec line"
grep -qx 'TryExec=qinghe-merge' "$desktop" || fail "TryExec line"
# What the metadata says of the licence is what the copyright file says.
licence=$(sed -n 's/^License: //p' "$root/usr/share/doc/qinghe-merge/copyright")
grep -q "<project_license>LicenseRef-$licence</project_license>" "$root"/usr/share/metainfo/*.xml ||
    fail "metainfo licence differs from the copyright file's $licence"
[ -x "$bin/$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")" ] || fail "Exec names no installed program"
for type in application/vnd.ms-excel application/vnd.openxmlformats-officedocument.spreadsheetml.sheet \
    application/vnd.ms-excel.sheet.macroEnabled.12; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "MimeType lacks $type"
done
# Viewing a workbook through mailcap picks a spreadsheet program before us: update-mime (where
# the mailcap package is there) run over the unpacked package and a spreadsheet program's
# entries of the usual rank, into a mailcap of the test's own.
mime="$root/usr/lib/mime/packages/qinghe-merge"
[ -s "$mime" ] || fail "no mailcap entries in /usr/lib/mime/packages"
if [ -x /usr/sbin/update-mime ]; then
    mkdir -p "$tmp/mime"
    cp "$mime" "$tmp/mime/"
    echo 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; calc %s; test=test -n "$DISPLAY"; priority=3' \
        >"$tmp/mime/calc"
    sed -e "s|\"/usr/lib/mime/packages\"|\"$tmp/mime\"|" -e "s|\"/usr/share/applications\"|\"$root/usr/share/applications\"|" \
        -e "s|\"/etc/mailcap\"|\"$tmp/mailcap\"|" -e "s|\"/etc/mailcap.order\"|\"$tmp/mailcap.order\"|" \
        -e "s|\"/etc/update-mime.conf\"|\"$tmp/update-mime.conf\"|" /usr/sbin/update-mime >"$tmp/update-mime"
    env -u DPKG_RUNNING_VERSION perl "$tmp/update-mime" || fail "update-mime"
    xlsx=$(grep '^application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;' "$tmp/mailcap" |
        cut -d';' -f2 | tr -d ' ' | tr '\n' ' ')
    [ "$xlsx" = "calc%s qinghe-merge%s " ] || fail "mailcap order for .xlsx: $xlsx"
fi

icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
    file "$root/usr/share/icons/hicolor/$size/apps/$icon.png" | grep -q "${size/x/ x }," ||
        fail "icon $icon missing or of the wrong size in hicolor/$size"
done
[ -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "scalable icon missing"

# Each program has an English page in man1 and a Chinese one in zh_CN/man1; both render in
# full, with the sections a manual page is expected to have and a date.
for program in qinghe-merge qinghe-merge-cli; do
    # MANPATH, not -M: man looks into the language folders of the former only.
    page=$(MANPATH="$root/usr/share/man" LC_ALL=C man -w "$program") || fail "man does not find $program"
    [[ "$page" == "$root"/usr/share/man/man1/* ]] || fail "man found $program at $page"
    page=$(MANPATH="$root/usr/share/man" man -L zh_CN -w "$program") || fail "no Chinese page of $program"
    [[ "$page" == "$root"/usr/share/man/zh_CN/man1/* ]] || fail "man -L zh_CN found $program at $page"
    MANPATH="$root/usr/share/man" LC_ALL=C MANWIDTH=80 man --warnings "$program" >"$tmp/en.txt" \
        2>"$tmp/en.err" || fail "the English page of $program does not render"
    [ ! -s "$tmp/en.err" ] || fail "the English page of $program: $(cat "$tmp/en.err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES; do
        grep -qx "$section" "$tmp/en.txt" || fail "the English page of $program lacks $section"
    done
    MANPATH="$root/usr/share/man" MANWIDTH=80 man -L zh_CN "$program" >"$tmp/zh.txt" \
        2>/dev/null || fail "the Chinese page of $program does not render"
    for section in 名称 概要 选项 退出状态 示例; do
        grep -qx "$section" "$tmp/zh.txt" || fail "the Chinese page of $program lacks $section"
    done
    for text in "$tmp/en.txt" "$tmp/zh.txt"; do
        tail -n 1 "$text" | grep -Eq '[0-9]{4}-[0-9]{2}-[0-9]{2}' || fail "$program: no date in $text"
    done
done
# The Chinese page is made from --help: every usage line of the tool is in its synopsis; the
# English page is written by hand, so every option that --help names must be in it.
man -l "$root/usr/share/man/zh_CN/man1/qinghe-merge-cli.1.gz" 2>/dev/null >"$tmp/man.txt"
"$bin/qinghe-merge-cli" --help | grep '^  qinghe-merge-cli ' | while read -r line; do
    grep -qF -- "$line" "$tmp/man.txt" || fail "manual page lacks: $line"
done
for program in qinghe-merge qinghe-merge-cli; do
    LC_ALL=C MANWIDTH=200 man -l "$root/usr/share/man/man1/$program.1.gz" >"$tmp/en.txt" 2>/dev/null
    "$bin/$program" --help | grep -oE -- '(^|[ [])--[a-z][a-z-]*' | sed 's/^.//' | sort -u |
        while read -r option; do
            grep -qe "$option\b" "$tmp/en.txt" ||
                fail "the English manual page app/package/man/$program.1 lacks $option"
        done
done
echo "package $(basename "$deb") checked"
