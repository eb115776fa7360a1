#!/usr/bin/env bash
# The long run of the command reader's fuzzer (the ctest Fuzz.CommandReader
# is the short one): SECONDS of libFuzzer from the seeds, with a seed of its
# own choosing, and its figures in tests/fuzz/results.md, which the README quotes.
#   bash scripts/fuzz.sh [SECONDS]    (300 if not given)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
max_len=4096
work=build/fuzz
results=tests/fuzz/results.md

mkdir -p "$work"
rc=0
bash tests/fuzz/run.sh "$work" -max_total_time="$seconds" -max_len="$max_len" | tee "$work.out" || rc=$?
log="$work/log"
[ -f "$log" ] || { echo "the fuzzer never ran; see above"; exit 1; }

figures="$(tail -n 1 "$work.out")"
figures="${figures#fuzz: }"
seed="$(sed -n 's/^INFO: Seed: *//p' "$log" | head -n 1)"
rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)"
coverage="$(sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\)\/.*/\1 edges, \2 features, \3 inputs/p' <<<"$done_line")"
cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
crash="none"
failure=""
if [ $rc -ne 0 ]; then
    artifact="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)"
    crash="1, the fuzzer's status $rc: see below"
    failure="
## What failed

The input is kept in \`${artifact#"$PWD/"}\`; run the fuzzer on it to see it again.

\`\`\`
$(grep -E '^command_fuzz: [a-z]|^  (line|reader|reference)|runtime error|^SUMMARY' "$log" | head -n 12)
\`\`\`"
fi

cat >"$results" <<EOF
# Command reader fuzzing

The last long run of \`bash scripts/fuzz.sh $seconds\`: libFuzzer with
AddressSanitizer and UBSan over \`command.cpp\`, as the exe builds it, from the
seeds in \`tests/fuzz/seeds.txt\`. Each input is fed straight through one
reader and in chunks through two more taking turns; every line must give one
command, in range, the same from all three and the same as the plain
reference reading of the whole line in \`tests/fuzz/command_fuzz.cpp\`.

- Date: $(date -u '+%Y-%m-%d %H:%M UTC')
- Machine: ${cpu:-unknown}, $(nproc) logical CPUs, one fuzzing process
- Compiler: $("${FUZZ_CXX:-clang++}" --version | head -n 1)
- Run: $seconds s, inputs up to $max_len bytes, libFuzzer seed ${seed:-?}

$figures.

| figure | value |
|---|---|
| executions per second | ${rate:-?} |
| corpus at the end | ${coverage:-?} |
| crashes and disagreements | $crash |
EOF
[ -z "$failure" ] || printf '%s\n' "$failure" >>"$results"
echo "wrote $results"
exit $rc
