#!/usr/bin/env bash
# Runs checks.py's table on one of the newer desktops (newer.py says which),
# in its root filesystem from Debian's own packages (root.sh builds it the
# first time), inside a mount and process namespace of its own, so that all
# it started ends with it.
#   newer.sh DESKTOP MAIN2 FAKE_INPUT
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
case "${1:-}" in
plasma-6.3) suite=trixie kind=plasma ;;
plasma-6.7) suite=sid kind=plasma ;;
gnome-48) suite=trixie kind=gnome ;;
gnome-51) suite=sid kind=gnome ;;
*)
    echo "usage: newer.sh plasma-6.3|plasma-6.7|gnome-48|gnome-51 MAIN2 FAKE_INPUT" >&2
    exit 2 ;;
esac
root="$(bash "$here/root.sh" "$suite" "$kind")"
exec unshare --mount --pid --fork --mount-proc --propagation private \
    /usr/bin/python3 "$here/newer.py" "$root" "$1" "$(realpath "$2")" "$(realpath "$3")"
