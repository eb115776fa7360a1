#!/usr/bin/env bash
# Runs one Windows program under Wine on a virtual X display, in the Wine
# prefix of the given build tree, and ends the wineserver before the display.
#   under-wine.sh BUILD_DIR program.exe [args...]
set -uo pipefail
wrap="$(cd "$(dirname "$0")/../cmake" && pwd)/wine.sh"
prefix="$(cd "$1" && pwd)/wineprefix"
shift
xvfb-run -a bash -c '"$0" "$1" --up || exit 1; "$0" "$@"; rc=$?; "$0" "$1" --down; exit $rc' \
    "$wrap" "$prefix" "$@"
