#!/usr/bin/env bash
# The style checks against a scratch git tree with the real configs and
# tools: a clean file passes; each kind of drift fails the check, which names
# the drifted file (and not the clean one) in its fix command, and that
# command gives the clean file back; a real fault fails even after --fix.
# The drifted files are left untracked, as a colleague's are before git add.
#   drift_test.sh ROOT SCRATCH_DIR
set -euo pipefail
root="$(cd "$1" && pwd)"
scratch="$2"
check="$root/tests/style/check.sh"

rm -rf "$scratch"
mkdir -p "$scratch/src" "$scratch/packages/node"
cd "$scratch"
git init -q
cp "$root/.clang-format" .
cp "$root/packages/node/eslint.config.js" packages/node/
ln -s "$root/packages/node/node_modules" packages/node/node_modules
printf 'node_modules\n' >.gitignore

cat >src/clean.cpp <<'EOF'
// A small file in the tree's layout.
#include <windows.h>
#include <stdio.h>

namespace demo {

struct Options {
    int count = 0;    // how many
    bool all = true;  // every one
};

static void WriteLine(const char *line)
{
    fputs(line, stdout);
    fflush(stdout);
}

int Count(const Options &o) { return o.all ? o.count : 0; }

}  // namespace demo
EOF
cat >packages/node/clean.js <<'EOF'
'use strict';
// A small module in the package's layout.
const path = require('path');

function joined(parts, { separator = '/' } = {}) {
    if (!parts.length) return '';
    return parts.map((part) => path.basename(part)).join(separator);
}

module.exports = { joined };
EOF
cat >packages/node/clean.mjs <<'EOF'
import clean from './clean.js';

export const root = clean.joined(['a', 'b']);
EOF
git add -A
git -c user.name=test -c user.email=test@localhost commit -q -m fixture

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# Runs a check on the scratch tree: its output in $out, its status in $rc,
# the command it prints to rewrite the files in $fix.
run() {
    rc=0
    out="$(bash "$check" "$1" . 2>&1)" || rc=$?
    fix="$(grep -A1 '^From ' <<<"$out" | tail -n +2 || true)"
}

for tool in clang-format eslint; do
    run $tool
    [ $rc -eq 0 ] || fail "$tool rejects the clean files: $out"
done

# Each row: the check, the clean file, a drift (a perl -0pe substitution),
# and what it is; a fault is what --fix must leave failing.
rows=(
    "clang-format|src/clean.cpp|s/const char \*line/const char* line/|pointer on the type"
    "clang-format|src/clean.cpp|s/^    fputs/  fputs/m|two-space indent"
    "clang-format|src/clean.cpp|s/\)\n\{/) {/|function brace on the signature's line"
    "clang-format|src/clean.cpp|s/(#include <windows.h>)\n(#include <stdio.h>)/\$2\n\$1/|windows.h after stdio.h"
    "clang-format|src/clean.cpp|s/= 0;    /= 0;  /|trailing comments out of line"
    "clang-format|src/clean.cpp|s/\}  \/\/ namespace demo/}/|namespace without its closing comment"
    "clang-format|src/clean.cpp|s/: 0; \}/: 0;\n}/|short function split for nothing"
    "eslint|packages/node/clean.js|s/'use strict';/\"use strict\";/|double quotes"
    "eslint|packages/node/clean.js|s/require\('path'\);/require('path')/|missing semicolon"
    "eslint|packages/node/clean.js|s/^    if/  if/m|two-space indent"
    "eslint|packages/node/clean.js|s/function joined\(/function joined (/|blank before a named function's parenthesis"
    "eslint|packages/node/clean.js|s/\{ joined \}/{joined}/|no blanks inside braces"
    "eslint|packages/node/clean.js|s/\(part\) =>/part =>/|arrow parameter without parentheses"
    "eslint|packages/node/clean.js|s/';\n/'; \n/|trailing blank"
    "eslint|packages/node/clean.js|s/path.basename/pth.basename/|fault: an undefined name"
    "eslint|packages/node/clean.mjs|s/^/const fs = require('fs');\nexport { fs };\n/|fault: require in an ES module"
)
# All of a check's drifts at once, each in a file of its own beside its clean
# file: one run names them all, one fix command mends them.
n=0
for tool in clang-format eslint; do
    drifted=() clean=() what=()
    for row in "${rows[@]}"; do
        IFS='|' read -r t c drift w <<<"$row"
        [ "$t" = $tool ] || continue
        n=$((n + 1))
        d="$(dirname "$c")/drifted$n.${c##*.}"
        perl -0pe "$drift" "$c" >"$d"
        if cmp -s "$c" "$d"; then
            fail "$w: the substitution changed nothing"
            rm "$d"
            continue
        fi
        drifted+=("$d") clean+=("$c") what+=("$w")
    done

    run $tool
    [ $rc -eq 1 ] || fail "$tool exits with $rc on drifted files, not 1"
    for c in "${clean[@]}"; do
        [[ " $fix " != *" $c "* ]] || fail "$tool: the fix command names the clean $c: $fix"
    done
    for i in "${!drifted[@]}"; do
        [[ " $fix " == *" ${drifted[i]} "* ]] || fail "${what[i]}: not in $tool's fix command: $fix"
    done

    (eval "$fix") >/dev/null 2>&1 || true
    run $tool
    faults=0
    for i in "${!drifted[@]}"; do
        if [[ "${what[i]}" == fault:* ]]; then
            faults=$((faults + 1))
            grep -q "${drifted[i]}" <<<"$out" || fail "${what[i]}: passes after the fix command"
        else
            cmp -s "${clean[i]}" "${drifted[i]}" || fail "${what[i]}: the fix command does not give the clean file back"
        fi
    done
    if [ $faults -eq 0 ]; then
        [ $rc -eq 0 ] || fail "$tool still fails after its fix command: $out"
    else
        [ $rc -eq 1 ] || fail "$tool exits with $rc on the faults --fix leaves, not 1"
    fi
    rm -f "${drifted[@]}"
done

echo "${#rows[@]} drifts, $failures failed"
[ $failures -eq 0 ]
