#!/usr/bin/env bash
# Builds, or finds built, the root filesystem a newer desktop runs in:
# Debian's own packages of that release, made by mmdebstrap from the mirror
# this machine's apt already uses, and kept outside the clone so that the
# next run on this machine (a CI run too) finds it. Prints its path.
#
#   root.sh SUITE KIND       SUITE trixie or sid, KIND plasma or gnome
#
# MAIN2_DESKTOP_ROOTS names the folder the roots are kept in
# (/var/cache/main2-desktops by default). A root is named by its suite, its
# kind and a sum of what it was built from, so a change of the lists below
# builds a new one; a build that stops halfway leaves no root behind.
set -euo pipefail

suite="$1" kind="$2"
cache="${MAIN2_DESKTOP_ROOTS:-/var/cache/main2-desktops}"

# What every root holds for the helper (its libraries: libc comes with the
# root, libsystemd for the portal) and for the checks: a session bus to run
# on its own, and Mesa's software rendering for a compositor with no GPU.
pkgs=(libxcb1 libxcb-xkb1 libsystemd0 dbus-daemon dbus-bin libgl1-mesa-dri libwayland-client0)
case "$kind" in
plasma)
    # KWin holds kglobalaccel itself from Plasma 6 on; the KDE portal backend
    # is a Qt program that needs Qt's Wayland plugin to start without X.
    pkgs+=(kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qt6-wayland) ;;
gnome)
    # gnome-shell is mutter's compositor; the GNOME portal backend asks it
    # for the shortcuts, and gnome-settings-daemon's schemas hold the ones
    # stored per app; gsettings writes them; fonts for the dialog.
    pkgs+=(gnome-shell xdg-desktop-portal xdg-desktop-portal-gnome gnome-settings-daemon-common
        libglib2.0-bin fonts-cantarell) ;;
*)
    echo "root.sh: KIND is plasma or gnome, not $kind" >&2
    exit 2 ;;
esac
case "$suite" in
trixie | sid) ;;
*)
    echo "root.sh: SUITE is trixie or sid, not $suite" >&2
    exit 2 ;;
esac

sum="$(printf '%s\n' "$suite" "${pkgs[@]}" | sha256sum | cut -c1-12)"
root="$cache/$suite-$kind-$sum"
if [ -f "$root/.built" ]; then
    echo "$root"
    exit 0
fi

# The mirror of Debian's own archive that apt here is set up with, read at
# run time: whatever this machine uses, the repo names none.
mirror="$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 2>/dev/null | awk '$1 == "Debian" { print $2; exit }')"
if [ -z "$mirror" ]; then
    # No lists yet (apt-get update never ran): the sources files themselves.
    mirror="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -oE 'https?://[^ ]*/debian/?( |$)' | grep -v security | head -n1 | tr -d ' ')"
fi
if [ -z "$mirror" ]; then
    echo "root.sh: no Debian mirror in this machine's apt sources" >&2
    exit 1
fi

mkdir -p "$cache"
tmp="$(mktemp -d "$cache/.building-$suite-$kind.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
# sid's Release file may be past its Valid-Until between two publishes.
mmdebstrap --quiet --variant=apt --include="$(IFS=,; echo "${pkgs[*]}")" \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    "$suite" "$tmp/root" "$mirror" >&2
touch "$tmp/root/.built"
rm -rf "$root"
mv "$tmp/root" "$root"
echo "$root"
