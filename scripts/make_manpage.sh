#!/usr/bin/env bash
# Makes a program's manual pages: scripts/make_manpage.sh PROGRAM PAGES_DIR OUTPUT_DIR
# writes OUTPUT_DIR/man1/NAME.1.gz (English, from PAGES_DIR/NAME.1) and
# OUTPUT_DIR/zh_CN/man1/NAME.1.gz (Chinese). The Chinese page's synopsis and options are the
# program's own --help, so that page and tool never disagree; its exit status and examples
# come from PAGES_DIR/NAME.zh_CN.1. The date is the last release's in the package changelog
# (or SOURCE_DATE_EPOCH), so the same sources give the same pages.
set -euo pipefail
program=$1
pages=$2
output=$3
name=$(basename "$program" .exe)
help=$("$program" --help)
version=$("$program" --version | sed 's/^[^ ]* //')
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
else
    date=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$pages/../changelog" | head -n 1)" +%Y-%m-%d)
fi
# The first line is cut off in the shell: `printf | head` under pipefail fails at random
# when head exits before printf has written the rest of a long --help.
summary=$(sed 's/^[^—]*— *//' <<<"${help%%$'\n'*}")
# roff reads a backslash as an escape and a leading "." or "'" as a request.
roff_text() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }
body=$(printf '%s\n' "$help" | tail -n +2 | roff_text)
# The usage lines: "  NAME ..." and the lines that continue them (deeper, starting "[" or "-").
synopsis=$(printf '%s\n' "$help" | awk -v name="$name" '
    index($0, "  " name " ") == 1 || $0 == "  " name { print substr($0, 3); inside = 1; next }
    inside && /^          +[[-]/ { sub(/^ +/, "    "); print; next }
    { inside = 0 }' | roff_text)

write() {
    local tmp
    mkdir -p "$(dirname "$1")"
    tmp=$(mktemp "$1.XXXXXX")
    gzip -9n >"$tmp"
    mv "$tmp" "$1"
}

sed -e "s/@DATE@/$date/" -e "s/@VERSION@/$version/" "$pages/$name.1" |
    write "$output/man1/$name.1.gz"
{
    printf '.TH %s 1 "%s" "%s %s" "青禾电子表格合并工具"\n' "${name^^}" "$date" "$name" "$version"
    printf '.SH 名称\n%s \\- %s\n' "$name" "$summary"
    printf '.SH 概要\n.nf\n%s\n.fi\n' "$synopsis"
    printf '.SH 选项\n.nf\n%s\n.fi\n' "$body"
    cat "$pages/$name.zh_CN.1"
} | write "$output/zh_CN/man1/$name.1.gz"
