#!/usr/bin/env bash
# Builds both presets and runs every test: the host tests against the
# stand-in, then the platform tests under Wine on a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"

cmake --preset host
cmake --build --preset host -j"$jobs"
ctest --preset host

cmake --preset windows
cmake --build --preset windows -j"$jobs"
xvfb-run -a ctest --preset windows

# Two clean builds of the release in two directories: same exe, same ZIP.
bash tests/release/reproducible.sh
