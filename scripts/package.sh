#!/usr/bin/env bash
# Builds the npm package from a clone, and only what it holds: main2.exe,
# the Linux program (the windows preset builds it beside the exe, in a build
# of its own) and the .tgz with both. For apps that install hotkey-reporter
# before it is published.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target npm_package >/dev/null
version="$(sed -n 's/^project(hotkey-reporter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
tgz="$root/build/windows/package/hotkey-reporter-$version.tgz"
[ -f "$tgz" ] || { echo "no $tgz: the build made no package (is npm installed?)" >&2; exit 1; }
echo "$tgz"
