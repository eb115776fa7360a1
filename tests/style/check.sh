#!/usr/bin/env bash
# Fails on every file under ROOT that its formatter would rewrite or its
# linter rejects, and prints the command that rewrites them. The files are
# git's: tracked ones and new ones it does not ignore, so a file added
# tomorrow is checked without anyone listing it.
#   check.sh clang-format|eslint ROOT
set -euo pipefail
tool="$1"
cd "$2"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "$PWD is not a git work tree"; exit 1; }

# The files matching the patterns that exist (a deleted one is still in the
# index; one in a merge conflict is there three times).
files=()
list() {
    local f
    while IFS= read -r -d '' f; do
        [ -f "$f" ] && files+=("$f")
    done < <(git ls-files -z --cached --others --exclude-standard -- "$@" | sort -zu)
    if [ ${#files[@]} -eq 0 ]; then
        echo "no file matches $* in $PWD: nothing to check"
        exit 1
    fi
}

# The command that rewrites the named files, as run from ROOT.
say_fix() {
    echo
    echo "From $PWD, rewrite them with:"
    printf ' '
    printf ' %q' "$@"
    echo
}

case "$tool" in
clang-format)
    command -v clang-format-14 >/dev/null || { echo "clang-format-14 is missing: bash scripts/install-deps.sh installs it"; exit 1; }
    list '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'
    drifted=()
    for f in "${files[@]}"; do
        clang-format-14 --dry-run -Werror "$f" || drifted+=("$f")
    done
    if [ ${#drifted[@]} -gt 0 ]; then
        echo "clang-format-14 would change ${#drifted[@]} of ${#files[@]} C++ files (see .clang-format)."
        say_fix clang-format-14 -i "${drifted[@]}"
        exit 1
    fi
    echo "${#files[@]} C++ files as .clang-format lays them out"
    ;;
eslint)
    eslint=packages/node/node_modules/.bin/eslint
    [ -x "$eslint" ] || { echo "ESLint is missing: bash scripts/install-deps.sh installs packages/node's dev tools"; exit 1; }
    list '*.js' '*.cjs' '*.mjs'
    # Each file gets the eslint.config.js nearest to it; a folder without one is an error.
    rc=0
    out="$("$eslint" --max-warnings 0 "${files[@]}" 2>&1)" || rc=$?
    [ -z "$out" ] || echo "$out"
    if [ $rc -eq 1 ]; then
        # The report heads each file's problems with its absolute path.
        drifted=()
        while IFS= read -r f; do
            drifted+=("${f#"$PWD"/}")
        done < <(grep '^/' <<<"$out")
        echo "ESLint rejects ${#drifted[@]} of ${#files[@]} JavaScript files. What --fix cannot rewrite is a fault to mend by hand."
        say_fix "$eslint" --fix "${drifted[@]}"
        exit 1
    fi
    if [ $rc -ne 0 ]; then
        echo "ESLint could not check them. A JavaScript file outside packages/node and bench needs an"
        echo "eslint.config.js in its folder, as bench/ has."
        exit $rc
    fi
    echo "${#files[@]} JavaScript files pass ESLint"
    ;;
*)
    echo "check.sh: no check named $tool"
    exit 1
    ;;
esac
