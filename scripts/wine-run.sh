#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, as CTest's emulator for scripts/windows.sh
# --test: scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# A QtTest program's log goes into a file that is shown afterwards: under Wine its standard
# output reaches nobody, and the Windows side gets none of Qt's variables.
set -euo pipefail
export WINEPREFIX=${QINGHE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/qinghe-merge-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export QT_FORCE_STDERR_LOGGING=1
program=$1
shift
case "$(basename "$program")" in
tst_*.exe)
    log=$(mktemp --suffix=.txt)
    trap 'rm -f "$log"' EXIT
    status=0
    wine "$program" -o "$log,txt" "$@" || status=$?
    cat "$log"
    exit "$status"
    ;;
*) exec wine "$program" "$@" ;;
esac
