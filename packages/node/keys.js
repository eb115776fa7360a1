'use strict';
// What a key is: Electron's accelerators as Windows reads them, in its
// virtual-key codes and MOD_ bits, which the Linux program maps to its
// keyboard as the Windows one hands them to the system. The names of
// the keys and modifiers are written here once; the grammar a BAD_KEY's hint
// and --help show is made from them, and a test holds the README's tables
// to them.
const { HotkeyError, kind } = require('./errors.js');
// RegisterHotKey's MOD_ bits, which the helper takes on every platform.
const {
    MODS_ALT: MOD_ALT, MODS_CONTROL: MOD_CONTROL, MODS_SHIFT: MOD_SHIFT, MODS_WIN: MOD_WIN,
} = require('./protocol.js');

// Each modifier: its bits, its spellings (the grammar leads with the first),
// the name a normalised key shows it by, and what it is where that is not plain.
// A normalised key shows them in this order.
const MODIFIERS = [
    { bits: MOD_CONTROL, spellings: ['Ctrl', 'Control', 'CmdOrCtrl', 'CommandOrControl'], shows: 'Ctrl' },
    { bits: MOD_ALT, spellings: ['Alt', 'Option'], shows: 'Alt' },
    { bits: MOD_CONTROL | MOD_ALT, spellings: ['AltGr'], is: 'Ctrl+Alt' },
    { bits: MOD_SHIFT, spellings: ['Shift'], shows: 'Shift' },
    { bits: MOD_WIN, spellings: ['Super', 'Meta', 'Win'], shows: 'Win', is: 'the Windows key (Super on Linux)' },
];

// Names as the grammar shows them: the first, then the others in parentheses.
const led = (spellings) => (spellings.length > 1 ? `${spellings[0]} (${spellings.slice(1).join(', ')})` : spellings[0]);

// Names that count up with their codes from the first: A-Z, F1-F24.
function run(first, last, vk) {
    const numbered = /^(\D*)(\d+)$/;
    const [, prefix, from] = numbered.exec(first) || [];
    const names = prefix === undefined
        ? Array.from({ length: last.charCodeAt(0) - first.charCodeAt(0) + 1 },
            (_, i) => String.fromCharCode(first.charCodeAt(0) + i))
        : Array.from({ length: Number(numbered.exec(last)[2]) - Number(from) + 1 },
            (_, i) => `${prefix}${Number(from) + i}`);
    return { shown: `${first}-${last}`, prefix, keys: names.map((name) => [[name], vk++]) };
}

// A key's names, the one a normalised key shows first, then its code.
function key(...names) {
    const vk = names.pop();
    return { shown: led(names), keys: [[names, vk]] };
}

const KEYS = [
    run('A', 'Z', 0x41), run('0', '9', 0x30), run('F1', 'F24', 0x70),
    key('Space', 0x20), key('Tab', 0x09), key('Enter', 'Return', 0x0d), key('Escape', 'Esc', 0x1b),
    key('Backspace', 0x08), key('Insert', 0x2d), key('Delete', 0x2e), key('Home', 0x24), key('End', 0x23),
    key('PageUp', 0x21), key('PageDown', 0x22), key('Left', 0x25), key('Up', 0x26), key('Right', 0x27),
    key('Down', 0x28), key('Capslock', 0x14), key('Numlock', 0x90), key('Scrolllock', 0x91),
    key('PrintScreen', 0x2c), run('Num0', 'Num9', 0x60), key('NumDec', 0x6e), key('NumAdd', 0x6b),
    key('NumSub', 0x6d), key('NumMult', 0x6a), key('NumDiv', 0x6f), key('VolumeUp', 0xaf), key('VolumeDown', 0xae),
    key('VolumeMute', 0xad), key('MediaNextTrack', 0xb0), key('MediaPreviousTrack', 0xb1), key('MediaStop', 0xb2),
    key('MediaPlayPause', 0xb3),
];
// The punctuation keys of the US layout, as Electron maps them.
const PUNCTUATION = [
    key(';', 0xba), key('=', 0xbb), key(',', 0xbc), key('-', 0xbd), key('.', 0xbe), key('/', 0xbf), key('`', 0xc0),
    key('[', 0xdb), key('\\', 0xdc), key(']', 0xdd), key("'", 0xde),
];
// A character typed with Shift on the US layout is its key with Shift, as
// in Electron. "+" is the separator, so it is written Plus.
const SHIFTED = [
    [':', ';'], ['Plus', '='], ['<', ','], ['_', '-'], ['>', '.'], ['?', '/'], ['~', '`'], ['{', '['], ['|', '\\'],
    ['}', ']'], ['"', "'"], [')', '0'], ['!', '1'], ['@', '2'], ['#', '3'], ['$', '4'], ['%', '5'], ['^', '6'],
    ['&', '7'], ['*', '8'], ['(', '9'],
];

// Lower-case spelling -> bits; lower-case key name -> { vk, modifiers it
// adds }; code -> the name a normalised key shows.
const modifierBits = new Map();
for (const { bits, spellings } of MODIFIERS) for (const spelling of spellings) modifierBits.set(spelling.toLowerCase(), bits);
const shownModifiers = MODIFIERS.filter(({ shows }) => shows);
const keys = new Map();
const names = new Map();
for (const entry of [...KEYS, ...PUNCTUATION]) {
    for (const [spellings, vk] of entry.keys) {
        for (const name of spellings) keys.set(name.toLowerCase(), { vk, modifiers: 0 });
        if (!names.has(vk)) names.set(vk, spellings[0]);
    }
}
for (const [shifted, base] of SHIFTED) keys.set(shifted.toLowerCase(), { vk: keys.get(base).vk, modifiers: MOD_SHIFT });

/** Every modifier spelling and its MOD_ bits: `[spelling, bits]`. */
const MODIFIER_SPELLINGS = MODIFIERS.flatMap(({ bits, spellings }) => spellings.map((spelling) => [spelling, bits]));
/** Every key name but the shifted characters, and its code: `[name, vk]`. */
const KEY_NAMES = [...KEYS, ...PUNCTUATION].flatMap((entry) => entry.keys.flatMap(([spellings, vk]) =>
    spellings.map((name) => [name, vk])));
const keyNames = [...KEY_NAMES.map(([name]) => name), ...SHIFTED.map(([shifted]) => shifted)];

// Words to lines of at most 79 columns, the first after its label.
function section(label, words) {
    const lines = [];
    let line = `  ${label.padEnd(13)}`;
    for (const word of words) {
        if (line.length + 1 + word.length > 79 && line.trim() !== label) {
            lines.push(line);
            line = ' '.repeat(15) + word;
        } else {
            line += (line.endsWith(' ') ? '' : ' ') + word;
        }
    }
    return [...lines, line].join('\n');
}

const commas = (words) => words.map((word, i) => (i < words.length - 1 ? `${word},` : word));

/** How to write a key, in lines of at most 79 columns: what a BAD_KEY's `hint` says, and --help. */
const GRAMMAR = [
    'An accelerator is written as in Electron, in any case: modifiers joined by',
    '"+", each at most once, then one key, as in CmdOrCtrl+Shift+K. A key alone,',
    'as F9, has no modifier: "5" is the 5 key, and a code in a string is',
    'hexadecimal, "0x41" for A alone. Only a number given to register() in code,',
    'not a string, is a virtual-key code 1-254 with Ctrl: 65 is Ctrl+A.',
    section('modifiers', commas(MODIFIERS.map(({ spellings, is }) => led(spellings) + (is ? ` = ${is}` : '')))),
    section('keys', KEYS.map(({ shown }) => shown)),
    section('punctuation', [...PUNCTUATION.map(({ shown }) => shown), '  (the US layout)']),
    section('with Shift', [...SHIFTED.map(([shifted]) => shifted),
        '(each is its key with Shift added: Ctrl+! is Ctrl+Shift+1)']),
    section('codes', ['0x01-0xFE', '  (a virtual-key code, for a key with no name)']),
].join('\n');

// A code written as hexadecimal, "0x5D": { vk, modifiers: 0 }; null for
// one outside 1-254, undefined for a token that is no code.
function hexKey(token) {
    if (!/^0x[0-9a-f]+$/i.test(token)) return undefined;
    const vk = parseInt(token.slice(2), 16);
    return vk >= 1 && vk <= 254 ? { vk, modifiers: 0 } : null;
}

const hex = (vk) => `0x${vk.toString(16).toUpperCase().padStart(2, '0')}`;

// What parse() gives: the key shown as Ctrl+Alt+Shift+Win+<name>, which reads back the same.
function normalised(vk, modifiers) {
    const shown = shownModifiers.filter(({ bits }) => modifiers & bits).map(({ shows }) => `${shows}+`).join('');
    return { key: shown + (names.get(vk) || hex(vk)), vk, modifiers };
}

// Optimal string alignment distance: a swap of two neighbours is one edit, as a typo often is.
function distance(a, b) {
    const d = Array.from({ length: a.length + 1 }, (_, i) => [i, ...Array(b.length).fill(0)]);
    for (let j = 1; j <= b.length; j++) d[0][j] = j;
    for (let i = 1; i <= a.length; i++) {
        for (let j = 1; j <= b.length; j++) {
            d[i][j] = Math.min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
            if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1])
                d[i][j] = Math.min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.length][b.length];
}

// The name closest to `token`, case aside: the one it is the start of (three
// letters or more; none when it starts several), or the first within two
// edits (one for a short token, none for a character, which is near every
// other). Undefined when none is.
function closest(token, candidates) {
    const lower = token.toLowerCase();
    const begun = lower.length >= 3 ? candidates.filter((name) => name.toLowerCase().startsWith(lower)) : [];
    if (begun.length) return begun.length === 1 ? begun[0] : undefined;
    let nearest = lower.length < 2 ? 1 : lower.length < 4 ? 2 : 3;
    let best;
    for (const name of candidates) {
        const other = name.toLowerCase();
        const d = Math.abs(other.length - lower.length) > 2 ? 3 : distance(lower, other);
        if (d < nearest) {
            best = name;
            nearest = d;
        }
    }
    return best;
}

const commandWhy = (token) =>
    `"${token}" means nothing on Windows and Linux: write CmdOrCtrl (Ctrl there, Command on a Mac), or Super`;
const someModifier = `${MODIFIERS.slice(0, -1).map(({ spellings }) => spellings[0]).join(', ')} or ${MODIFIERS.at(-1).spellings[0]}`;
const example = '"CmdOrCtrl+Shift+K"';

// Reads key, or throws BAD_KEY; `suggest` offers a corrected accelerator, tried by reading it unsuggested.
function read(key, suggest) {
    const shown = typeof key === 'string' ? JSON.stringify(key) : typeof key === 'number' ? String(key) : kind(key);
    // One sentence: one that offers a fix ends in its question mark.
    const bad = (why) => new HotkeyError('BAD_KEY',
        `hotkey-reporter cannot read ${shown} as a key: ${why}${why.endsWith('?') ? '' : '.'}`, { hint: GRAMMAR });
    if (typeof key === 'number') {
        if (!Number.isInteger(key) || key < 1 || key > 254) throw bad('a number is a virtual-key code, an integer 1-254');
        return normalised(key, MOD_CONTROL);
    }
    if (typeof key !== 'string') throw bad(`write an accelerator such as ${example}, or a virtual-key code 1-254`);
    const tokens = key.split('+').map((token) => token.trim());
    // The accelerator with its tokens so, when it reads; nothing while a suggestion is being tried.
    const reads = (changed) => {
        if (!suggest || !changed) return undefined;
        const text = changed.join('+');
        try {
            read(text, false);
        } catch {
            return undefined;
        }
        return JSON.stringify(text);
    };
    const badOrNear = (why, changed, otherwise) => {
        const near = reads(changed);
        return bad(`${why}; ${near ? `did you mean ${near}?` : otherwise}`);
    };
    const last = tokens.length - 1;
    let modifiers = 0;
    for (let i = 0; i < last; i++) {
        const token = tokens[i];
        const lower = token.toLowerCase();
        const bits = modifierBits.get(lower);
        if (bits === undefined) {
            if (token === '') throw bad('nothing comes before a "+": write a modifier there, or Plus for the + key');
            if (lower === 'command' || lower === 'cmd') throw bad(commandWhy(token));
            if (keys.has(lower) || hexKey(lower) !== undefined) {
                throw badOrNear(`"${token}" is a key, and only the last token may be one`,
                    [...tokens.slice(0, i), ...tokens.slice(i + 1), token], 'write the modifiers first, then one key');
            }
            const near = closest(token, MODIFIER_SPELLINGS.map(([spelling]) => spelling));
            throw badOrNear(`"${token}" is no modifier`, near && tokens.map((t, j) => (j === i ? near : t)),
                `write ${someModifier}`);
        }
        if (modifiers & bits) {
            const again = shownModifiers.filter(({ bits: bit }) => modifiers & bits & bit).map(({ shows }) => shows);
            const altGr = lower === 'altgr' ? ' (AltGr is Ctrl+Alt)' : '';
            throw bad(`"${token}" gives ${again.join(' and ')} a second time${altGr}: give each modifier once`);
        }
        modifiers |= bits;
    }
    const token = tokens[last];
    const lower = token.toLowerCase();
    const found = keys.get(lower) || hexKey(lower);
    if (found) return normalised(found.vk, modifiers | found.modifiers);
    if (token === '') {
        throw bad(last ? 'nothing comes after the last "+": end with a key, or Plus for the + key'
            : `write an accelerator such as ${example}`);
    }
    if (found === null || /^0x/i.test(token)) throw bad(`"${token}" is no key code: codes go 0x01-0xFE`);
    if (lower === 'command' || lower === 'cmd') throw bad(commandWhy(token));
    if (modifierBits.has(lower)) {
        throw bad(`"${token}" is a modifier, not a key; end with a key, as in ${reads([...tokens, 'K']) || example}`);
    }
    if (/^\d+$/.test(token)) {
        const n = Number(token);
        throw bad(`"${token}" is no key name, and a code in a string is hexadecimal, as ` +
            (n >= 1 && n <= 254 ? `${hex(n)} for ${n}` : '0x41 for 65'));
    }
    const numbered = /^(\D+)(\d+)$/.exec(lower);
    const counted = numbered && KEYS.find(({ prefix }) => prefix && prefix.toLowerCase() === numbered[1]);
    if (counted) throw bad(`"${token}" is no key name: there are ${counted.shown}`);
    // The digit a user wrote counts most: numpad0 is Num0, fn5 is F5.
    const begun = numbered && KEYS.find(({ prefix }) => prefix && numbered[1].startsWith(prefix.toLowerCase()) &&
        keys.has(`${prefix}${numbered[2]}`.toLowerCase()));
    const near = begun ? `${begun.prefix}${numbered[2]}` : closest(token, keyNames);
    throw badOrNear(`"${token}" is no key name`, near && tokens.map((t, j) => (j === last ? near : t)),
        'end with a key such as K, F9, Space or PageUp');
}

/**
 * Reads a key by register()'s rules, without registering it. A string is an
 * Electron accelerator ('CmdOrCtrl+Shift+K', 'F9' alone); a number is a
 * virtual-key code 1-254 with Ctrl. Throws HotkeyError 'BAD_KEY', whose
 * message is one sentence that names the token it stopped at and what to
 * write instead, and whose `hint` is the whole grammar.
 * @param {number|string} key
 * @returns {{key: string, vk: number, modifiers: number}} `key` normalised
 *   ('Ctrl+Alt+Shift+Win+' order, the key's own name), `vk` the code,
 *   `modifiers` the MOD_ bits (Alt 1, Ctrl 2, Shift 4, Win 8)
 */
function parse(key) {
    return read(key, true);
}

/**
 * The virtual-key code of `key`, by register()'s rules: parse(key).vk.
 * Throws HotkeyError 'BAD_KEY'.
 * @param {number|string} key
 * @returns {number}
 */
function keyCode(key) {
    return parse(key).vk;
}

module.exports = { parse, keyCode, GRAMMAR, MODIFIER_SPELLINGS, KEY_NAMES, SHIFTED };
