#!/bin/sh
# Wine only: with no X display at all, Wine refuses to create any window. The
# helper must then write nothing and end with exit status 1.
#   no_display_wine_only.sh WINE_WRAPPER PREFIX main2.exe
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
env -u DISPLAY "$1" "$2" "$3" 92 >"$out"
status=$?
bytes=$(od -An -c "$out")
if [ "$status" -ne 1 ] || [ -s "$out" ]; then
    echo "expected no output and exit status 1, got status $status and bytes: $bytes"
    exit 1
fi
echo "no output, exit status 1"
