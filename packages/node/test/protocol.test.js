'use strict';
// The package's protocol words are the helper's: protocol.js against the
// defines of src/protocol.h, which the helper is built from.
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');
const protocol = require('../protocol.js');

const HEADER = path.join(__dirname, '..', '..', '..', 'src', 'protocol.h');

// A C string literal's text: its escapes read.
function cString(literal) {
    return literal.slice(1, -1).replace(/\\(.)/g, (_, c) => ({ n: '\n', t: '\t', r: '\r' })[c] ?? c);
}

// name -> value of every #define whose value is a number or strings side by side; an expression is left out.
function defines(text) {
    const found = new Map();
    const joined = text.replace(/\\\n/g, ' ');
    for (const [, name, value] of joined.matchAll(/^#define (\w+) +(.+)$/gm)) {
        const body = value.trim();
        if (/^(0x[0-9A-Fa-f]+|\d+)$/.test(body)) {
            found.set(name, Number(body));
        } else if (/^("(?:[^"\\]|\\.)*"\s*)+$/.test(body)) {
            found.set(name, [...body.matchAll(/"(?:[^"\\]|\\.)*"/g)].map(([literal]) => cString(literal)).join(''));
        }
    }
    return found;
}

test("every word, line, bit and error code of protocol.js is src/protocol.h's; each word and error code there is here",
    () => {
        const header = defines(fs.readFileSync(HEADER, 'utf8'));
        // Not a check that holds for want of defines read.
        assert.strictEqual(header.get('WORD_ADD'), 'add', 'the reader of protocol.h');
        assert.strictEqual(header.get('MODS_NOREPEAT'), 0x4000, 'the reader of protocol.h');
        const { X11_UNDER_WAYLAND_START, APP_ID_UNKNOWN_START, ...named } = protocol;
        for (const [name, value] of Object.entries(named)) {
            assert.strictEqual(value, header.get(name), `${name} in protocol.js and in src/protocol.h`);
        }
        // A word or an error code the helper has and the package not is one it could not read.
        const missing = [...header.keys()].filter((name) => /^(WORD|REFUSED|CONFIGURE)_/.test(name) && !(name in named));
        assert.deepStrictEqual(missing, [], 'in src/protocol.h, not in protocol.js');
        // Each warning line's start, up to its colon.
        for (const [start, name] of [[X11_UNDER_WAYLAND_START, 'WARNING_X11_UNDER_WAYLAND'],
            [APP_ID_UNKNOWN_START, 'WARNING_APP_ID_UNKNOWN']]) {
            const warning = header.get(name);
            assert.ok(warning, `${name} in src/protocol.h`);
            assert.strictEqual(warning.slice(0, warning.indexOf(':') + 1), start, name);
        }
    });
