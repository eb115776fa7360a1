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
    # A server left by an earlier run (one that was interrupted before its
    # --down, or another run's) may belong to an X display that has gone, and
    # then every window fails: end it, so that this run's server is its own.
    mkdir -p "$WINEPREFIX" || exit 1
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    wineserver -p </dev/null >/dev/null 2>&1
    exec wine wineboot -i </dev/null >/dev/null 2>&1 ;;
--down)
    wineserver -k
    exec wineserver -w ;;
esac
exec wine "$@"
