#!/usr/bin/env bash
# Builds the helper and shows it at work under Wine on a virtual display:
# started for Ctrl+A, three presses, a quit with code 7.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target demo main2 >/dev/null
bash scripts/under-wine.sh build/windows build/windows/bin/demo.exe
