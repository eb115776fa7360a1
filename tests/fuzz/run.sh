#!/usr/bin/env bash
# Builds the command reader's fuzzer with clang++ (libFuzzer, AddressSanitizer,
# UBSan) over the command.cpp the exe runs, with the serve core and its
# reply queue behind it, and runs it from the seeds.
#   run.sh WORKDIR [libFuzzer option...]
# WORKDIR gets the fuzzer, a fresh corpus, its log and any crashing input.
# The last line is the run's figures; the status is the fuzzer's, or 1 when
# it never compared a valid add and remove (it would then prove little).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$1"
shift
mkdir -p "$work"
work="$(cd "$work" && pwd)"

cxx="${FUZZ_CXX:-clang++}"
missing="bash scripts/install-deps.sh installs it (Debian's clang and libclang-rt-dev)"
command -v "$cxx" >/dev/null || { echo "$cxx is missing: $missing"; exit 1; }
# The flags stay on the target's own line: the host preset's compiler is g++.
if ! "$cxx" -std=c++17 -g -O1 -Wall -Wextra -Werror -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root/src" "$root/src/command.cpp" "$root/src/core.cpp" "$root/src/output.cpp" "$root/src/replies.cpp" "$here/command_fuzz.cpp" -o "$work/command_fuzz"; then
    echo "$cxx could not build a libFuzzer target with AddressSanitizer and UBSan: $missing"
    exit 1
fi

rm -rf "$work/seeds" "$work/corpus"
mkdir -p "$work/seeds" "$work/corpus"
i=0
while IFS= read -r seed; do
    [[ -z "$seed" || "$seed" == \#* ]] && continue
    printf '%b' "$seed" >"$work/seeds/$i"
    i=$((i + 1))
done <"$here/seeds.txt"

# New inputs go to the first folder, the corpus; the seeds stay as they are.
rc=0
"$work/command_fuzz" -dict="$here/command.dict" -print_final_stats=1 -artifact_prefix="$work/" "$@" \
    "$work/corpus" "$work/seeds" >"$work/log" 2>&1 || rc=$?
grep -E '^(command_fuzz|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)|runtime error' "$work/log" | head -40 || true

executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")"
counts="$(sed -n 's/^command_fuzz: lines \([0-9]*\) add \([0-9]*\) remove \([0-9]*\) configure \([0-9]*\) invalid \([0-9]*\) later \([0-9]*\)$/\1 \2 \3 \4 \5 \6/p' "$work/log")"
read -r lines adds removes configures invalid later <<<"${counts:-0 0 0 0 0 0}"
crashes=0
[ $rc -eq 0 ] || crashes=1
echo "fuzz: ${executions:-?} executions, $lines lines compared ($adds add, $removes remove, $configures configure, $invalid invalid), $later adds answered later, $crashes crashes"
if [ $rc -ne 0 ]; then
    echo "the fuzzer failed with status $rc; its log: $work/log"
    exit $rc
fi
if [ "$adds" -eq 0 ] || [ "$removes" -eq 0 ] || [ "$configures" -eq 0 ] || [ "$later" -eq 0 ]; then
    echo "no valid add, remove or configure was compared, or no add answered later: the seeds or the dictionary no longer reach them"
    exit 1
fi
