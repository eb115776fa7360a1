#!/usr/bin/env bash
# Runs a command with DISPLAY on an X server of its own: Xvfb on a display
# number it picks itself, ended with the command. -noreset keeps the keymap
# a test sets with setxkbmap: Xvfb would reset it each time its last client
# left. HOTKEY_TEST_DISPLAY=:0 runs the command on that display instead (a
# real desktop), starting nothing.
#   under-xvfb.sh command [args...]
set -uo pipefail
if [ -n "${HOTKEY_TEST_DISPLAY:-}" ]; then
    DISPLAY="$HOTKEY_TEST_DISPLAY" exec "$@"
fi
command -v Xvfb >/dev/null || { echo "under-xvfb.sh: no Xvfb (scripts/install-deps.sh installs it)" >&2; exit 1; }

# Xvfb writes the display number it chose on the descriptor -displayfd names,
# once it accepts clients; a deadline instead of a fixed wait.
fifo="$(mktemp -u)"
mkfifo "$fifo" || exit 1
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 3>"$fifo" </dev/null >/dev/null 2>&1 &
xvfb=$!
number=""
read -r -t 20 number <"$fifo"
rm -f "$fifo"
if [ -z "$number" ]; then
    echo "under-xvfb.sh: Xvfb did not start within 20 s" >&2
    kill "$xvfb" 2>/dev/null
    exit 1
fi
DISPLAY=":$number" "$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
