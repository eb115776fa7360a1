#!/bin/sh
# Runs node.exe under Wine with its output in a file, then shows it: under
# Wine node.exe fails on a Unix pipe at either end (EBADF); a file works.
#   node_exe.sh LOG wine.sh PREFIX node.exe [args...]
log="$1"
shift
"$@" >"$log" 2>&1 </dev/null
rc=$?
cat "$log"
exit $rc
