#!/usr/bin/env bash
# Makes a program's manual page from its --help, so that the page and the tool never disagree:
# scripts/make_manpage.sh PROGRAM OUTPUT.1.gz
# The first line of --help is "NAME — SUMMARY"; the rest is shown as written.
set -euo pipefail
program=$1
output=$2
help=$("$program" --help)
version=$("$program" --version)
name=$(basename "$program")
summary=$(printf '%s\n' "$help" | head -n 1 | sed 's/^[^—]*— *//')
# roff reads a backslash as an escape and a leading "." or "'" as a request.
body=$(printf '%s\n' "$help" | tail -n +2 | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/")
tmp=$(mktemp "${output}.XXXXXX")
trap 'rm -f "$tmp"' EXIT
{
    printf '.TH %s 1 "" "%s" "青禾电子表格合并工具"\n' "${name^^}" "$version"
    printf '.SH 名称\n%s \\- %s\n' "$name" "$summary"
    printf '.SH 说明\n.nf\n%s\n.fi\n' "$body"
} | gzip -9n >"$tmp"
mv "$tmp" "$output"
trap - EXIT
