'use strict';
// Keys and platforms: what register() accepts before it starts anything.
// Runs in any Node.js; no helper is started.
const assert = require('assert');
const os = require('os');
const path = require('path');
const { test } = require('node:test');
const fc = require('fast-check');
const { register, unregister, parse, keyCode, isRegistered, HotkeyError } = require('..');
const { GRAMMAR, MODIFIER_SPELLINGS, KEY_NAMES, SHIFTED } = require('../keys.js');
const { expand, table, named, codes } = require('./docs');

const byName = (pairs) => [...pairs].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
const spellings = (name) => [name, name.toLowerCase(), name.toUpperCase()];

test("the README's keys: each name, in any case, is its code alone, shown by the key's first name; there are no others", () => {
    const documented = [];
    for (const [what, names, cell] of table('key')) {
        const keys = named(names);
        const vks = codes(cell);
        assert.strictEqual(keys.length, vks.length, `${what}: ${keys.length} keys, ${vks.length} codes`);
        keys.forEach((aliases, i) => {
            for (const name of aliases) {
                documented.push([name, vks[i]]);
                for (const spelt of spellings(name)) {
                    assert.deepStrictEqual(parse(spelt), { key: aliases[0], vk: vks[i], modifiers: 0 }, `parse(${JSON.stringify(spelt)})`);
                    assert.strictEqual(keyCode(spelt), vks[i], `keyCode(${JSON.stringify(spelt)})`);
                }
            }
        });
    }
    assert.deepStrictEqual(byName(documented), byName(KEY_NAMES), 'the README and keys.js name different keys');
});

test("the README's characters typed with Shift: each is its key with Shift added; there are no others", () => {
    const documented = table('characters').flatMap(([characters, keys]) => {
        const [shifted, bases] = [named(characters).flat(), named(keys).flat()];
        assert.strictEqual(shifted.length, bases.length, `${characters}: ${shifted.length} characters, ${bases.length} keys`);
        return shifted.map((character, i) => [character, bases[i]]);
    });
    for (const [shifted, base] of documented) {
        for (const spelt of spellings(shifted))
            assert.deepStrictEqual(parse(spelt), { key: `Shift+${base}`, vk: keyCode(base), modifiers: 4 }, `parse(${JSON.stringify(spelt)})`);
    }
    assert.deepStrictEqual(byName(documented), byName(SHIFTED), 'the README and keys.js shift different characters');
});

test("the README's modifiers: each spelling, in any case, gives its MOD_ bits; there are no others", () => {
    const documented = table('modifier').flatMap(([, names, bits]) => named(names).flat().map((name) => [name, Number(bits)]));
    for (const [modifier, bits] of documented) {
        for (const spelt of spellings(modifier)) assert.strictEqual(parse(`${spelt}+K`).modifiers, bits, spelt);
    }
    assert.deepStrictEqual(byName(documented), byName(MODIFIER_SPELLINGS), 'the README and keys.js spell different modifiers');
});

test('the grammar, as a hint and --help show it: every name of each list and no other, in lines of 79 columns at most', () => {
    for (const line of GRAMMAR.split('\n')) assert.ok(line.length <= 79, `${line.length} columns: ${line}`);
    // A list's words, its notes in parentheses and its "= what it is" dropped, its ranges expanded.
    const listed = (label) => {
        const block = new RegExp(`^  ${label} +(.*(?:\\n {15}.*)*)`, 'm').exec(GRAMMAR);
        assert.ok(block, `the grammar has no ${label} list`);
        return block[1].replace(/ {3,}\(.*\)$/gm, '').replace(/ = (?=\w)[^,\n]*/g, '').trim().split(/\s+/)
            .map((word) => (word.length > 1 ? word.replace(/^\(|[,)]+$/g, '') : word))
            .flatMap((word) => (/^[^-]+-[^-]+$/.test(word) ? expand(...word.split('-')) : [word])).sort();
    };
    const names = (pairs) => pairs.map(([name]) => name).sort();
    assert.deepStrictEqual(listed('modifiers'), names(MODIFIER_SPELLINGS));
    assert.deepStrictEqual([...listed('keys'), ...listed('punctuation')].sort(), names(KEY_NAMES));
    assert.deepStrictEqual(listed('with Shift'), names(SHIFTED));
    assert.match(GRAMMAR, /^ {2}codes +0x01-0xFE /m);
});

test('combinations: any order, normalised as Ctrl+Alt+Shift+Win+key; a code for a key with no name', () => {
    const cases = [
        ['shift+ctrl+k', 'Ctrl+Shift+K', 0x4b, 6],
        ['Win+Shift+Alt+Ctrl+F7', 'Ctrl+Alt+Shift+Win+F7', 0x76, 15],
        ['CommandOrControl+Shift+K', 'Ctrl+Shift+K', 0x4b, 6],
        ['Meta+Option+Space', 'Alt+Win+Space', 0x20, 9],
        ['AltGr+Shift+E', 'Ctrl+Alt+Shift+E', 0x45, 7],
        ['Super+J', 'Win+J', 0x4a, 8],
        [' Ctrl + F9 ', 'Ctrl+F9', 0x78, 2],
        // A shifted character adds Shift, also to a Shift already given.
        ['Ctrl+!', 'Ctrl+Shift+1', 0x31, 6],
        ['Ctrl+Shift+!', 'Ctrl+Shift+1', 0x31, 6],
        ['Alt+Plus', 'Alt+Shift+=', 0xbb, 5],
        ['CmdOrCtrl+?', 'Ctrl+Shift+/', 0xbf, 6],
        ['Ctrl+Shift+0x5D', 'Ctrl+Shift+0x5D', 0x5d, 6],
        // A code, for a key with no name; one with a name shows it.
        ['0x5D', '0x5D', 0x5d, 0],
        ['0x5d', '0x5D', 0x5d, 0],
        ['0X07', '0x07', 0x07, 0],
        ['0x1', '0x01', 0x01, 0],
        ['0xFE', '0xFE', 0xfe, 0],
        ['0x41', 'A', 0x41, 0],
        ['0x0d', 'Enter', 0x0d, 0],
        // A number is a code with Ctrl, as the helper's one-argument form.
        [65, 'Ctrl+A', 0x41, 2],
        [0x5d, 'Ctrl+0x5D', 0x5d, 2],
        [1, 'Ctrl+0x01', 1, 2],
        [254, 'Ctrl+0xFE', 254, 2],
    ];
    for (const [key, shown, vk, modifiers] of cases)
        assert.deepStrictEqual(parse(key), { key: shown, vk, modifiers }, `parse(${JSON.stringify(key)})`);
});

// What every BAD_KEY is: one short sentence, with the grammar in its hint.
function isBadKey(err) {
    assert.ok(err instanceof HotkeyError && err instanceof Error, `${err}`);
    assert.strictEqual(err.code, 'BAD_KEY');
    assert.strictEqual(err.hint, GRAMMAR);
    assert.match(err.message, /^hotkey-reporter cannot read [^\n]* as a key: [^\n]*[^.?][.?]$/);
    // What it quotes is the user's, which may hold ". A" itself.
    assert.doesNotMatch(err.message.replace(/"(?:[^"\\]|\\.)*"/g, '""'), /[.?] [A-Z]/, 'one sentence');
    return true;
}

test('a bad key is BAD_KEY from parse, keyCode, isRegistered, unregister and register: one sentence on the token', async () => {
    const cases = [
        ['Command+A', /: "Command" means nothing on Windows and Linux: write CmdOrCtrl \(.*\), or Super\.$/],
        ['Cmd+Shift+A', /"Cmd" means nothing on Windows and Linux/],
        ['Ctrl+Command', /"Command" means nothing on Windows and Linux/],
        ['Ctrl+Ctrl+A', /: "Ctrl" gives Ctrl a second time: give each modifier once\.$/],
        ['Shift+Control+shift+A', /: "shift" gives Shift a second time/],
        ['Ctrl+AltGr+A', /: "AltGr" gives Ctrl a second time \(AltGr is Ctrl\+Alt\): give each/],
        ['Alt+AltGr+A', /: "AltGr" gives Alt a second time/],
        ['Super+Win+A', /: "Win" gives Win a second time/],
        ['A+B', /: "A" is a key, and only the last token may be one; write the modifiers first, then one key\.$/],
        // A close name is offered as the whole accelerator, and only where that reads.
        ['F9+Ctrl', /: "F9" is a key, and only the last token may be one; did you mean "Ctrl\+F9"\?$/],
        ['Ctlr+K', /: "Ctlr" is no modifier; did you mean "Ctrl\+K"\?$/],
        ['shfit+k', /: "shfit" is no modifier; did you mean "Shift\+k"\?$/],
        ['Ctlr+Ctrl+K', /: "Ctlr" is no modifier; write Ctrl, Alt, AltGr, Shift or Super\.$/],
        ['Fn+A', /: "Fn" is no modifier; write Ctrl, Alt, AltGr, Shift or Super\.$/],
        ['Ctrl+Escp', /: "Escp" is no key name; did you mean "Ctrl\+Esc"\?$/],
        ['ctrl+alt+pgup', /: "pgup" is no key name; did you mean "ctrl\+alt\+PageUp"\?$/],
        ['Retrun', /: "Retrun" is no key name; did you mean "Return"\?$/],
        ['Del', /: "Del" is no key name; did you mean "Delete"\?$/],
        // The digit written wins over a closer spelling (NumAdd is two edits from numpad0).
        ['Ctrl+numpad0', /: "numpad0" is no key name; did you mean "Ctrl\+Num0"\?$/],
        ['Alt+fn5', /: "fn5" is no key name; did you mean "Alt\+F5"\?$/],
        // No guess between the names it starts, nor for a single character.
        ['Page', /: "Page" is no key name; end with a key such as K, F9, Space or PageUp\.$/],
        ['é', /: "é" is no key name; end with a key such as/],
        ['Foo', /: "Foo" is no key name; end with a key such as/],
        ['F25', /: "F25" is no key name: there are F1-F24\.$/],
        ['num10', /: "num10" is no key name: there are Num0-Num9\.$/],
        ['Ctrl+Shift', /: "Shift" is a modifier, not a key; end with a key, as in "Ctrl\+Shift\+K"\.$/],
        ['Ctrl+', /: nothing comes after the last "\+": end with a key, or Plus for the \+ key\.$/],
        ['Ctrl++A', /: nothing comes before a "\+": write a modifier there, or Plus for the \+ key\.$/],
        ['+', /: nothing comes before a "\+"/],
        ['', /^hotkey-reporter cannot read "" as a key: write an accelerator such as "CmdOrCtrl\+Shift\+K"\.$/],
        ['65', /: "65" is no key name, and a code in a string is hexadecimal, as 0x41 for 65\.$/],
        ['Ctrl+93', /: "93" is no key name, .* as 0x5D for 93\.$/],
        ['300', /, as 0x41 for 65\.$/],
        ['0x00', /: "0x00" is no key code: codes go 0x01-0xFE\.$/],
        ['Ctrl+0xFF', /: "0xFF" is no key code/],
        ['0x', /: "0x" is no key code/],
        [0, /^hotkey-reporter cannot read 0 as a key: a number is a virtual-key code, an integer 1-254\.$/],
        [255, /read 255 as a key: a number is a virtual-key code/],
        [-65, /read -65 as/],
        [65.5, /read 65\.5 as/],
        [NaN, /read NaN as/],
        // Any other value is named by its type.
        [null, /^hotkey-reporter cannot read null as a key: write an accelerator such as "CmdOrCtrl\+Shift\+K", or a virtual-key code 1-254\.$/],
        [undefined, /read undefined as a key/],
        [{ key: 'A' }, /read an object as a key/],
        [['A'], /read an array as a key/],
        [true, /read a boolean as a key/],
        [() => 'A', /read a function as a key/],
        [Symbol('A'), /read a symbol as a key/],
        [65n, /read a bigint as a key/],
    ];
    for (const [key, why] of cases) {
        const what = typeof key === 'string' ? JSON.stringify(key) : String(key);
        const check = (err) => {
            isBadKey(err);
            assert.match(err.message, why, what);
            assert.ok(err.message.length < 200, `${what}: ${err.message.length} characters`);
            return true;
        };
        assert.throws(() => parse(key), check, `parse(${what})`);
        assert.throws(() => keyCode(key), check, `keyCode(${what})`);
        assert.throws(() => isRegistered(key), check, `isRegistered(${what})`);
        await assert.rejects(unregister(key), check, `unregister(${what})`);
        // The key is checked first, on any platform, before anything starts.
        await assert.rejects(register(key, null, { binaryPath: path.join(os.tmpdir(), 'none.exe') }), check);
    }
});

test('a wrong onPress or option is a TypeError, as Node gives, before anything starts', async () => {
    const none = path.join(os.tmpdir(), 'none.exe');
    const [type, value] = ['ERR_INVALID_ARG_TYPE', 'ERR_INVALID_ARG_VALUE'];
    const cases = [
        [['A', 'not a function'], type, /^hotkey-reporter: onPress must be a function, not a string$/],
        [['A', {}], type, /onPress must be a function, not an object$/],
        [['A', null, 5000], type, /^hotkey-reporter: options must be an object, not a number$/],
        [['A', null, [none]], type, /options must be an object, not an array$/],
        [['A', null, { binaryPath: none, timeoutMs: '5000' }], type, /options\.timeoutMs must be a number of .*, not a string$/],
        [['A', null, { binaryPath: none, timeoutMs: null }], type, /options\.timeoutMs must be .*, not null$/],
        [['A', null, { binaryPath: none, timeoutMs: 0 }], value, /options\.timeoutMs must be a number of milliseconds above 0, up to 2147483647, not 0$/],
        [['A', null, { binaryPath: none, timeoutMs: 2 ** 31 }], value, /, not 2147483648$/],
        [['A', null, { binaryPath: none, timeoutMs: NaN }], value, /, not NaN$/],
        [['A', null, { binaryPath: none, repeat: 'no' }], type, /^hotkey-reporter: options\.repeat must be true or false, not a string$/],
        [['A', null, { binaryPath: none, repeat: null }], type, /options\.repeat must be true or false, not null$/],
        [['A', null, { binaryPath: 5 }], type, /^hotkey-reporter: options\.binaryPath must be the path of a helper program, not a number$/],
        [['A', null, { binaryPath: '' }], value, /options\.binaryPath must be the path of a helper program, not ""$/],
        [['A', null, { binaryPath: none, description: 5 }], type,
            /^hotkey-reporter: options\.description must be a text to show beside the shortcut: 1 to 255 bytes of UTF-8 with no control character but a tab, which is a blank, not a number$/],
        [['A', null, { binaryPath: none, description: 'Push\nto talk' }], value, /options\.description must be .*, not "Push\\nto talk"$/],
        [['A', null, { binaryPath: none, description: ' ' }], value, /options\.description must be .*, not " "$/],
    ];
    for (const [args, code, why] of cases) {
        await assert.rejects(register(...args), (err) => {
            assert.ok(err instanceof TypeError && !(err instanceof HotkeyError), `${err}`);
            assert.strictEqual(err.code, code, err.message);
            assert.match(err.message, why);
            return true;
        });
    }
});

// Tokens as people write them, and as they get them wrong.
const spelt = (names) => fc.constantFrom(...names).chain((name) => fc.mixedCase(fc.constant(name)));
const token = fc.oneof(
    { arbitrary: spelt(MODIFIER_SPELLINGS.map(([modifier]) => modifier)), weight: 3 },
    spelt([...KEY_NAMES, ...SHIFTED].map(([key]) => key)),
    // Codes around the ends of 1-254 come up often: fast-check leans to the bounds.
    fc.tuple(fc.integer({ min: 0, max: 0x1ff }), fc.nat(2))
        .chain(([vk, zeros]) => fc.mixedCase(fc.constant(`0x${'0'.repeat(zeros)}${vk.toString(16)}`))),
    fc.constantFrom('', ' ', 'Command', 'Cmd', 'F0', 'F25', 'Num10', '65', '0x', 'Escp', 'Ctlr', 'Shfit', 'PgUp', 'Del'),
    fc.string({ maxLength: 4 }),
);

test('any key parses to a code 1-254 and the four modifier bits, or is BAD_KEY, whose offer reads; a key parses back', () => {
    const accelerator = fc.array(token, { minLength: 1, maxLength: 6 }).map((tokens) => tokens.join('+'));
    fc.assert(fc.property(fc.oneof(accelerator, fc.integer({ min: -1, max: 256 }), fc.double()), (key) => {
        let parsed;
        try {
            parsed = parse(key);
        } catch (err) {
            isBadKey(err);
            const offered = /did you mean ("[^]*")\?$/.exec(err.message);
            if (offered) assert.doesNotThrow(() => parse(JSON.parse(offered[1])), err.message);
            return;
        }
        assert.ok(Number.isInteger(parsed.vk) && parsed.vk >= 1 && parsed.vk <= 254, `vk ${parsed.vk}`);
        assert.strictEqual(parsed.modifiers & ~15, 0, `modifiers ${parsed.modifiers}`);
        assert.deepStrictEqual(parse(parsed.key), parsed);
    }), { numRuns: 5000 });
});

test('modifiers in any order and spelling, each once, with any key, give exactly their bits', () => {
    // Each modifier's spellings, with its bits (AltGr, Ctrl and Alt at once, is in the tests above).
    const byBits = [2, 1, 4, 8].map((bits) => [bits, MODIFIER_SPELLINGS.filter(([, b]) => b === bits).map(([name]) => name)]);
    const modifiers = fc.shuffledSubarray(byBits)
        .chain((chosen) => fc.tuple(...chosen.map(([bits, names]) => spelt(names).map((name) => [name, bits]))));
    const key = fc.constantFrom(...KEY_NAMES.map(([name, vk]) => [name, vk, 0]),
        ...SHIFTED.map(([name, base]) => [name, keyCode(base), 4]));
    fc.assert(fc.property(modifiers, key, (given, [name, vk, adds]) => {
        const accelerator = [...given.map(([modifier]) => modifier), name].join('+');
        const bits = given.reduce((all, [, b]) => all | b, adds);
        const parsed = parse(accelerator);
        assert.deepStrictEqual([parsed.vk, parsed.modifiers], [vk, bits], accelerator);
    }), { numRuns: 2000 });
});

// Faked for one call: what register() is told it runs on. Resolves with
// what it rejected with: with no program there to start, SPAWN_FAILED once
// past the platform check.
async function registerOn({ platform, arch, wow64, release }) {
    const saved = {
        platform: Object.getOwnPropertyDescriptor(process, 'platform'),
        arch: Object.getOwnPropertyDescriptor(process, 'arch'),
        wow64: process.env.PROCESSOR_ARCHITEW6432,
        binary: process.env.HOTKEY_REPORTER_BINARY,
        release: os.release,
    };
    const restore = (name, value) => {
        if (value === undefined) delete process.env[name];
        else process.env[name] = value;
    };
    Object.defineProperty(process, 'platform', { value: platform });
    Object.defineProperty(process, 'arch', { value: arch });
    restore('PROCESSOR_ARCHITEW6432', wow64);
    // The program bundled for that platform, which the source tree does not hold.
    delete process.env.HOTKEY_REPORTER_BINARY;
    os.release = () => release;
    try {
        return await register('A').then(() => assert.fail(`${platform} ${arch}: registered`), (err) => err);
    } finally {
        Object.defineProperty(process, 'platform', saved.platform);
        Object.defineProperty(process, 'arch', saved.arch);
        restore('PROCESSOR_ARCHITEW6432', saved.wow64);
        restore('HOTKEY_REPORTER_BINARY', saved.binary);
        os.release = saved.release;
    }
}

test('64-bit Windows and Linux on x64 and arm64 get past the platform check, each to its own program; nothing else does', async () => {
    const [windows, linux, linuxArm64] = ['bin/win32-x64/main2.exe', 'bin/linux-x64/main2', 'bin/linux-arm64/main2'];
    const cases = [
        [{ platform: 'win32', arch: 'x64', release: '10.0.19045' }, windows],
        // A 32-bit Node.js on 64-bit Windows starts the 64-bit exe all the same.
        [{ platform: 'win32', arch: 'ia32', wow64: 'AMD64', release: '10.0.19045' }, windows],
        [{ platform: 'win32', arch: 'ia32', release: '10.0.19045' }, /\(this is x86 Windows\)/],
        // Windows 11 on Arm runs x64 programs; Windows 10 on Arm does not.
        [{ platform: 'win32', arch: 'arm64', release: '10.0.22631' }, windows],
        [{ platform: 'win32', arch: 'ia32', wow64: 'ARM64', release: '10.0.22631' }, windows],
        [{ platform: 'win32', arch: 'arm64', release: '10.0.19045' }, /\(Windows on Arm runs x64 programs from Windows 11 on\)/],
        [{ platform: 'linux', arch: 'x64', release: '6.1.0' }, linux],
        [{ platform: 'linux', arch: 'arm64', release: '6.1.0' }, linuxArm64],
        // 32-bit Arm (Raspberry Pi OS's 32-bit image) and x86 get no program.
        [{ platform: 'linux', arch: 'arm', release: '6.1.0' }, /\(this is arm Linux\)/],
        [{ platform: 'linux', arch: 'ia32', release: '6.1.0' }, /\(this is ia32 Linux\)/],
        [{ platform: 'darwin', arch: 'arm64', release: '23.1.0' }, /\(this is darwin\)/],
        [{ platform: 'freebsd', arch: 'x64', release: '14.0' }, /\(this is freebsd\)/],
    ];
    for (const [on, wants] of cases) {
        const what = JSON.stringify(on);
        const err = await registerOn(on);
        assert.ok(err instanceof HotkeyError, `${what}: ${err}`);
        if (typeof wants === 'string') {
            assert.strictEqual(err.code, 'SPAWN_FAILED', `${what}: ${err.message}`);
            assert.strictEqual(err.path, path.join(__dirname, '..', ...wants.split('/')), what);
            continue;
        }
        assert.strictEqual(err.code, 'UNSUPPORTED_PLATFORM', `${what}: ${err.message}`);
        assert.match(err.message, /^hotkey-reporter registers hotkeys on Windows \(x64, arm64, ia32\) and Linux \(x64, arm64\) only /);
        assert.match(err.message, wants, what);
        assert.match(err.message, /call register\(\) only where process\.platform is 'win32' or 'linux'/, what);
    }
});

test("the exports map: require and import by the package's name give one and the same module", async () => {
    const required = require('hotkey-reporter');
    const imported = await import('hotkey-reporter');
    for (const name of ['register', 'unregister', 'unregisterAll', 'parse', 'keyCode', 'isRegistered', 'HotkeyError']) {
        assert.strictEqual(typeof required[name], 'function', name);
        assert.strictEqual(imported[name], required[name], `${name}: import and require differ`);
    }
    assert.strictEqual(imported.default, required);
    assert.strictEqual(required.register, register);
});
