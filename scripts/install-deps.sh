#!/usr/bin/env bash
# Installs what building and testing need on Debian; skips what is already there.
set -euo pipefail

pkgs=(cmake g++ make g++-mingw-w64-x86-64 wine64 wine xvfb xauth googletest python3-pefile)

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
