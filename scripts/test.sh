#!/usr/bin/env bash
# Builds every preset and runs every test: the host tests against the
# stand-in, the Linux program's tests, each on an X server of its own, for
# x86-64 and for 64-bit Arm under qemu, then the Windows platform tests
# under Wine on a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"

cmake --preset host
cmake --build --preset host -j"$jobs"
ctest --preset host

cmake --preset linux
cmake --build --preset linux -j"$jobs"
ctest --preset linux -j"$jobs"

# Plasma 6.3 and GNOME 48 from Debian 13's packages, the linux preset's
# helper run inside their roots (built the first time on a machine, then
# kept in /var/cache/main2-desktops); sid's desktops are run by hand
# (tests/README.md, the desktop matrix).
/usr/bin/python3 tests/linux/desktops/matrix.py build/linux/bin/main2 build/linux/bin/fake_input plasma-6.3 gnome-48

# The same program for 64-bit Arm and the same tests, run under qemu-aarch64.
cmake --preset linux-arm64
cmake --build --preset linux-arm64 -j"$jobs"
ctest --preset linux-arm64 -j"$jobs"

cmake --preset windows
cmake --build --preset windows -j"$jobs"
xvfb-run -a ctest --preset windows

# The same exe and tests from a second compiler.
cmake --preset windows-clang
cmake --build --preset windows-clang -j"$jobs"
xvfb-run -a ctest --preset windows-clang

# Two clean builds of the release in two directories: same exe, same ZIP;
# and the same for the second compiler's exe.
bash tests/release/reproducible.sh
bash tests/release/reproducible.sh build/repro-clang cmake/clang-mingw-w64-x86_64.cmake
