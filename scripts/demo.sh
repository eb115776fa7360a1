#!/usr/bin/env bash
# Builds both helpers and shows them at work: main2.exe under Wine on a
# virtual display (started for Ctrl+A, three presses, a quit with code 7),
# then the Linux main2 on an Xvfb of its own (Ctrl+A three times, SIGTERM;
# the serve form with a press and a release).
#   demo.sh [--windows | --linux]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
which="${1:-both}"
bash scripts/install-deps.sh
if [ "$which" != --linux ]; then
    echo "== main2.exe under Wine"
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j"$(nproc)" --target demo main2 >/dev/null
    bash scripts/under-wine.sh build/windows build/windows/bin/demo.exe
fi
if [ "$which" != --windows ]; then
    echo "== main2 for Linux under Xvfb"
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j"$(nproc)" --target demo main2 >/dev/null
    bash scripts/under-xvfb.sh build/linux/bin/demo
fi
