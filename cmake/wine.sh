#!/bin/sh
# Runs a Windows program under Wine in the given prefix, quietly.
#   wine.sh PREFIX program.exe [args...]
#   wine.sh PREFIX --up     keep one wineserver for a whole run and boot the prefix
#   wine.sh PREFIX --down   end that wineserver and everything left in it
# A wineserver must be gone before its X display ends, or later windows fail.
export WINEPREFIX="$1" WINEDEBUG=-all
shift
case "$1" in
--up)
    # Nothing started here may keep the caller's output open: a test runner
    # would wait on it for as long as the server lives.
    # A server that is already up (a repeated run) is fine as it is.
    mkdir -p "$WINEPREFIX" || exit 1
    wineserver -p </dev/null >/dev/null 2>&1
    exec wine wineboot -i </dev/null >/dev/null 2>&1 ;;
--down)
    wineserver -k
    exec wineserver -w ;;
esac
exec wine "$@"
