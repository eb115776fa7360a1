#!/usr/bin/env bash
# Makes the scratch app that the package's user tests run: the packed .tgz
# installed offline with npm, as a user would, its command run once through
# npx, the package README's usage sample as its app.js, and the TypeScript
# sample beside it.
#   user_app.sh TGZ PACKAGE_README TYPES_DIR APP_DIR
set -euo pipefail
tgz="$1" readme="$2" types="$3" app="$4"
rm -rf "$app"
mkdir -p "$app"
cd "$app"
printf '{ "name": "scratch-app", "version": "1.0.0", "private": true }\n' >package.json
npm install --offline --no-audit --no-fund --loglevel=error "$tgz"
# Every program the installed package may start, packed runnable: spawn
# fails on a Linux program without its run bits.
programs="$(node -p "[...new Set(require('./node_modules/hotkey-reporter/platform.js').PLATFORMS
    .map((row) => 'bin/' + row.program))].join(' ')")"
for program in $programs; do
    mode="$(tar -tvzf "$tgz" "package/$program" 2>/dev/null | cut -c1-10)"
    [ "$mode" = "-rwxr-xr-x" ] || { echo "the package packs $program as '$mode', not -rwxr-xr-x"; exit 1; }
    [ -x "node_modules/hotkey-reporter/$program" ] || { echo "the installed package has no runnable $program"; exit 1; }
done
# What npx runs: the command npm linked, saying the version it was packed with.
packed="$(node -p "require('hotkey-reporter/package.json').version")"
said="$(npx --offline --no-install hotkey-reporter --version)"
[ "$said" = "$packed" ] || { echo "npx hotkey-reporter --version says '$said'; the package is $packed"; exit 1; }

# The fenced block after the README's usage-sample marker.
awk '/^<!-- usage sample/ { marked = 1; next }
     marked && /^```js$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >app.js
[ -s app.js ] || { echo "$readme has no usage sample after its marker"; exit 1; }
cp "$types"/* .
