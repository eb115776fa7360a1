#!/usr/bin/env bash
# Two clean builds of the release, in two directories of different depth,
# must give the same bytes for main2.exe, the ZIP and the npm package. Builds
# only the exe, the protocol text and the packages, so it stays quick.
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
for file in bin/main2.exe "package/$zip" "package/$tgz" package/SHA256SUMS; do
    a="$(sha256sum <"$one/$file" | cut -d' ' -f1)"
    b="$(sha256sum <"$two/$file" | cut -d' ' -f1)"
    if [ "$a" = "$b" ]; then
        echo "reproducible: $file $a"
    else
        echo "NOT reproducible: $file differs between two clean builds ($a, $b)"
        fail=1
    fi
done
# The listed sums must be the packages' own.
(cd "$one/package" && sha256sum --quiet -c SHA256SUMS) || { echo "SHA256SUMS does not match $zip and $tgz"; fail=1; }
exit $fail
