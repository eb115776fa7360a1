#!/usr/bin/env bash
# Two clean builds of the release, in two directories of different depth,
# must give the same bytes for main2.exe, the Linux programs (x86-64 and
# arm64), the ZIP and the npm package; and with MinGW-w64 GCC's exe, a clean
# build of the linux preset's configuration packs that same npm package, as
# does one of the linux-arm64 preset's. Builds only the
# programs, the protocol text and the packages, so it stays quick.
#   reproducible.sh [WORK_DIR [TOOLCHAIN]]
#       (default: build/repro, cmake/mingw-w64-x86_64.cmake)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="${1:-$root/build/repro}"
toolchain="$(realpath "${2:-$root/cmake/mingw-w64-x86_64.cmake}")"
rm -rf "$work"
one="$work/one"
two="$work/second/tree"

for dir in "$one" "$two"; do
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
    cmake --build "$dir" -j8 --target main2 npm_package >/dev/null
    (cd "$dir" && cpack >/dev/null)
done

zips=("$one"/package/*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || { echo "want one ZIP in $one/package, found: ${zips[*]}"; exit 1; }
zip="$(basename "${zips[0]}")"
tgz="$(sed -n 's/^.*  \(hotkey-reporter-.*\.tgz\)$/\1/p' "$one/package/SHA256SUMS")"
[ -n "$tgz" ] || { echo "SHA256SUMS lists no npm package"; exit 1; }
fail=0
same() {
    local a b
    a="$(sha256sum <"$1" | cut -d' ' -f1)"
    b="$(sha256sum <"$2" | cut -d' ' -f1)"
    if [ "$a" = "$b" ]; then
        echo "reproducible: $3 $a"
    else
        echo "NOT reproducible: $3 differs between two clean builds ($a, $b)"
        fail=1
    fi
}
for file in bin/main2.exe linux-x64/bin/main2 linux-arm64/bin/main2 "package/$zip" "package/$tgz" package/SHA256SUMS; do
    same "$one/$file" "$two/$file" "$file"
done
# The listed sums must be the packages' own.
(cd "$one/package" && sha256sum --quiet -c SHA256SUMS) || { echo "SHA256SUMS does not match $zip and $tgz"; fail=1; }

# The linux preset builds the exe with MinGW-w64 GCC for its package: the
# package its tests install is then the release's, byte for byte.
if [ "$toolchain" = "$(realpath "$root/cmake/mingw-w64-x86_64.cmake")" ]; then
    linux="$work/linux"
    cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$linux" -j8 --target npm_package >/dev/null
    same "$one/package/$tgz" "$linux/package/$tgz" "package/$tgz (of the linux preset's configuration)"
    arm64="$work/linux-arm64"
    cmake -S "$root" -B "$arm64" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" >/dev/null
    cmake --build "$arm64" -j8 --target npm_package >/dev/null
    same "$one/package/$tgz" "$arm64/package/$tgz" "package/$tgz (of the linux-arm64 preset's configuration)"
fi
exit $fail
