'use strict';
// What the package README's tables say, for the tests that hold the modules
// to them: a table's rows, the names a cell gives, the codes it gives.
const assert = require('assert');
const fs = require('fs');
const path = require('path');

const README = fs.readFileSync(path.join(__dirname, '..', 'README.md'), 'utf8');

// The names from first to last: A-Z by character, F1-F24 and Num0-Num9 by number.
function expand(first, last) {
    const numbered = /^(\D*)(\d+)$/;
    const [from, to] = [numbered.exec(first), numbered.exec(last)];
    if (from && to && from[1] === to[1]) {
        return Array.from({ length: Number(to[2]) - Number(from[2]) + 1 }, (_, i) => `${from[1]}${Number(from[2]) + i}`);
    }
    assert.ok(first.length === 1 && last.length === 1 && first < last, `no range: ${first} to ${last}`);
    return Array.from({ length: last.charCodeAt(0) - first.charCodeAt(0) + 1 },
        (_, i) => String.fromCharCode(first.charCodeAt(0) + i));
}

// The rows of the README's table whose header starts with `first`, each its
// cells, "\|" read as "|".
function table(first) {
    const lines = README.split('\n');
    const at = lines.findIndex((line) => line.startsWith(`| ${first} |`));
    assert.ok(at !== -1, `the README has no table headed "${first}"`);
    const rows = [];
    for (let i = at + 2; i < lines.length && lines[i].startsWith('|'); i++)
        rows.push(lines[i].split(/(?<!\\)\|/).slice(1, -1).map((cell) => cell.trim().replace(/\\\|/g, '|')));
    assert.ok(rows.length, `the README's table "${first}" has no rows`);
    return rows;
}

// What a cell names in code spans, one array per thing named: "`Enter` or
// `Return`" is one, of two names; "`A`–`Z`" is 26.
function named(cell) {
    const items = [];
    let end = 0;
    for (const match of cell.matchAll(/(`+)(.+?)\1(?!`)/g)) {
        const before = cell.slice(end, match.index);
        // A span that starts and ends with a blank drops one of each, as Markdown does for `` ` ``.
        const name = match[2].replace(/^ (.+) $/, '$1');
        end = match.index + match[0].length;
        if (before === '–') items.push(...expand(items.pop()[0], name).map((one) => [one]));
        else if (before === ' or ') items[items.length - 1].push(name);
        else items.push([name]);
    }
    return items;
}

// The codes a cell gives, "0x41–0x5A, 0x0D" one by one.
function codes(cell) {
    return cell.split(', ').flatMap((part) => {
        const [first, last = first] = part.split('–').map((code) => {
            assert.match(code, /^0x[0-9A-F]{2}$/, `${cell}: no code`);
            return parseInt(code, 16);
        });
        return Array.from({ length: last - first + 1 }, (_, i) => first + i);
    });
}

module.exports = { README, expand, table, named, codes };
