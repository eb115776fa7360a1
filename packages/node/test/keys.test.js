'use strict';
// Keys and platforms: what register() accepts before it starts anything.
// Runs in any Node.js; no helper is started.
const assert = require('assert');
const os = require('os');
const path = require('path');
const { test } = require('node:test');
const fc = require('fast-check');
const { register, parse, keyCode, isRegistered, HotkeyError } = require('..');

// Each key name, alone: its code as Windows documents it, and the name a normalised key shows.
const KEYS = [
    ...Array.from({ length: 26 }, (_, i) => [String.fromCharCode(97 + i), 0x41 + i, String.fromCharCode(65 + i)]),
    ...Array.from({ length: 10 }, (_, i) => [String(i), 0x30 + i, String(i)]),
    ...Array.from({ length: 24 }, (_, i) => [`f${i + 1}`, 0x70 + i, `F${i + 1}`]),
    ...Array.from({ length: 10 }, (_, i) => [`num${i}`, 0x60 + i, `Num${i}`]),
    ['Space', 0x20, 'Space'], ['Tab', 0x09, 'Tab'], ['Capslock', 0x14, 'Capslock'], ['numlock', 0x90, 'Numlock'],
    ['Scrolllock', 0x91, 'Scrolllock'], ['Backspace', 0x08, 'Backspace'], ['Delete', 0x2e, 'Delete'],
    ['Insert', 0x2d, 'Insert'], ['Return', 0x0d, 'Enter'], ['enter', 0x0d, 'Enter'], ['Up', 0x26, 'Up'],
    ['Down', 0x28, 'Down'], ['Left', 0x25, 'Left'], ['Right', 0x27, 'Right'], ['Home', 0x24, 'Home'],
    ['End', 0x23, 'End'], ['PageUp', 0x21, 'PageUp'], ['PAGEDOWN', 0x22, 'PageDown'], ['Escape', 0x1b, 'Escape'],
    ['Esc', 0x1b, 'Escape'], ['VolumeUp', 0xaf, 'VolumeUp'], ['VolumeDown', 0xae, 'VolumeDown'],
    ['VolumeMute', 0xad, 'VolumeMute'], ['MediaNextTrack', 0xb0, 'MediaNextTrack'],
    ['MediaPreviousTrack', 0xb1, 'MediaPreviousTrack'], ['MediaStop', 0xb2, 'MediaStop'],
    ['MediaPlayPause', 0xb3, 'MediaPlayPause'], ['PrintScreen', 0x2c, 'PrintScreen'], ['numdec', 0x6e, 'NumDec'],
    ['numadd', 0x6b, 'NumAdd'], ['numsub', 0x6d, 'NumSub'], ['nummult', 0x6a, 'NumMult'], ['numdiv', 0x6f, 'NumDiv'],
    [';', 0xba, ';'], ['=', 0xbb, '='], [',', 0xbc, ','], ['-', 0xbd, '-'], ['.', 0xbe, '.'], ['/', 0xbf, '/'],
    ['`', 0xc0, '`'], ['[', 0xdb, '['], ['\\', 0xdc, '\\'], [']', 0xdd, ']'], ["'", 0xde, "'"],
    // A code, for a key with no name; one with a name shows it.
    ['0x5D', 0x5d, '0x5D'], ['0x5d', 0x5d, '0x5D'], ['0X07', 0x07, '0x07'], ['0x1', 0x01, '0x01'],
    ['0xFE', 0xfe, '0xFE'], ['0x41', 0x41, 'A'], ['0x0d', 0x0d, 'Enter'],
];
// Characters typed with Shift on the US layout: their key, with Shift added.
const SHIFTED = [
    [':', 0xba, ';'], ['Plus', 0xbb, '='], ['<', 0xbc, ','], ['_', 0xbd, '-'], ['>', 0xbe, '.'], ['?', 0xbf, '/'],
    ['~', 0xc0, '`'], ['{', 0xdb, '['], ['|', 0xdc, '\\'], ['}', 0xdd, ']'], ['"', 0xde, "'"], [')', 0x30, '0'],
    ['!', 0x31, '1'], ['@', 0x32, '2'], ['#', 0x33, '3'], ['$', 0x34, '4'], ['%', 0x35, '5'], ['^', 0x36, '6'],
    ['&', 0x37, '7'], ['*', 0x38, '8'], ['(', 0x39, '9'],
];
// Every spelling of every modifier, and the MOD_ bits it gives.
const MODIFIERS = [
    ['Ctrl', 2], ['Control', 2], ['CmdOrCtrl', 2], ['CommandOrControl', 2], ['Alt', 1], ['Option', 1],
    ['AltGr', 3], ['Shift', 4], ['Super', 8], ['Meta', 8], ['Win', 8],
];

test('every key name, alone, is its code with no modifier', () => {
    for (const [key, vk, shown] of KEYS) {
        assert.deepStrictEqual(parse(key), { key: shown, vk, modifiers: 0 }, `parse(${JSON.stringify(key)})`);
        assert.strictEqual(keyCode(key), vk, `keyCode(${JSON.stringify(key)})`);
    }
    for (const [key, vk, base] of SHIFTED)
        assert.deepStrictEqual(parse(key), { key: `Shift+${base}`, vk, modifiers: 4 }, `parse(${JSON.stringify(key)})`);
});

test('every modifier spelling, in any case, gives its MOD_ bits', () => {
    for (const [modifier, bits] of MODIFIERS) {
        for (const spelt of [modifier, modifier.toLowerCase(), modifier.toUpperCase()])
            assert.strictEqual(parse(`${spelt}+K`).modifiers, bits, spelt);
    }
});

test('combinations: any order, normalised as Ctrl+Alt+Shift+Win+key', () => {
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
        // A number is a code with Ctrl, as the helper's one-argument form.
        [65, 'Ctrl+A', 0x41, 2],
        [0x5d, 'Ctrl+0x5D', 0x5d, 2],
        [1, 'Ctrl+0x01', 1, 2],
        [254, 'Ctrl+0xFE', 254, 2],
    ];
    for (const [key, shown, vk, modifiers] of cases)
        assert.deepStrictEqual(parse(key), { key: shown, vk, modifiers }, `parse(${JSON.stringify(key)})`);
});

test('a bad key is BAD_KEY from parse, keyCode, isRegistered and register, naming the token', async () => {
    const cases = [
        ['Command+A', /"Command" means nothing on Windows: write CmdOrCtrl .* or Super/],
        ['Cmd+Shift+A', /"Cmd" means nothing on Windows/],
        ['Ctrl+Command', /"Command" means nothing on Windows/],
        ['Ctrl+Ctrl+A', /"Ctrl" gives Ctrl a second time/],
        ['Shift+Control+shift+A', /"shift" gives Shift a second time/],
        ['Ctrl+AltGr+A', /"AltGr" gives Ctrl a second time \(AltGr is Ctrl\+Alt\)/],
        ['Super+Win+A', /"Win" gives Win a second time/],
        ['A+B', /"A" is a key, and only the last token may be one/],
        ['Ctrl+F9+Shift', /"F9" is a key/],
        ['Hyper+A', /"Hyper" is no modifier it knows/],
        ['Ctrl+Shift', /"Shift" is a modifier: the last token must be the key/],
        ['Ctrl+', /no key after the last "\+"/],
        ['Ctrl++A', /an empty token: nothing before a "\+"/],
        ['+', /an empty token/],
        ['', /: no key\./],
        ['Foo', /"Foo" is no key it knows/],
        ['F25', /"F25" is no key it knows/],
        ['Num10', /"Num10" is no key it knows/],
        ['65', /"65" is no key name \(a code in a string is hexadecimal, as 0x41\)/],
        ['0x00', /"0x00" is no key code: codes are 0x01-0xFE/],
        ['Ctrl+0xFF', /"0xFF" is no key code/],
        ['0x', /"0x" is no key it knows/],
        [0, /integer 1-254/],
        [255, /integer 1-254/],
        [-65, /integer 1-254/],
        [65.5, /integer 1-254/],
        [NaN, /integer 1-254/],
        [null, /not a number or a string/],
        [{ key: 'A' }, /not a number or a string/],
    ];
    for (const [key, why] of cases) {
        const check = (err) => {
            assert.ok(err instanceof HotkeyError && err instanceof Error, `${err}`);
            assert.strictEqual(err.code, 'BAD_KEY');
            assert.match(err.message, why);
            // What it takes instead.
            assert.match(err.message, /Ctrl \(Control, CmdOrCtrl, CommandOrControl\), Alt \(Option\).* F1-F24, .*0x5D/);
            return true;
        };
        assert.throws(() => parse(key), check, `parse(${String(key)})`);
        assert.throws(() => keyCode(key), check, `keyCode(${String(key)})`);
        assert.throws(() => isRegistered(key), check, `isRegistered(${String(key)})`);
        // The key is checked first, on any platform, before anything starts.
        await assert.rejects(register(key, null, { binaryPath: path.join(os.tmpdir(), 'none.exe') }), check);
    }
});

test('options are checked before anything starts', async () => {
    const none = path.join(os.tmpdir(), 'none.exe');
    const cases = [
        [['A', 'not a function'], /onPress must be a function/],
        [['A', null, { binaryPath: none, timeoutMs: 0 }], /timeoutMs must be a positive number/],
        [['A', null, { binaryPath: none, repeat: 'no' }], /repeat must be true or false/],
    ];
    for (const [args, why] of cases) await assert.rejects(register(...args), { name: 'TypeError', message: why });
});

// Tokens as people write them, and as they get them wrong.
const spelt = (names) => fc.constantFrom(...names).chain((name) => fc.mixedCase(fc.constant(name)));
const token = fc.oneof(
    { arbitrary: spelt(MODIFIERS.map(([modifier]) => modifier)), weight: 3 },
    spelt([...KEYS, ...SHIFTED].map(([key]) => key)),
    // Codes around the ends of 1-254 come up often: fast-check leans to the bounds.
    fc.tuple(fc.integer({ min: 0, max: 0x1ff }), fc.nat(2))
        .chain(([vk, zeros]) => fc.mixedCase(fc.constant(`0x${'0'.repeat(zeros)}${vk.toString(16)}`))),
    fc.constantFrom('', ' ', 'Command', 'Cmd', 'F0', 'F25', 'Num10', '65', '0x'),
    fc.string({ maxLength: 4 }),
);

test('any key parses to a code 1-254 and the four modifier bits, or is BAD_KEY; its key parses back to itself', () => {
    const accelerator = fc.array(token, { minLength: 1, maxLength: 6 }).map((tokens) => tokens.join('+'));
    fc.assert(fc.property(fc.oneof(accelerator, fc.integer({ min: -1, max: 256 }), fc.double()), (key) => {
        let parsed;
        try {
            parsed = parse(key);
        } catch (err) {
            assert.ok(err instanceof HotkeyError && err.code === 'BAD_KEY', `${err}`);
            return;
        }
        assert.ok(Number.isInteger(parsed.vk) && parsed.vk >= 1 && parsed.vk <= 254, `vk ${parsed.vk}`);
        assert.strictEqual(parsed.modifiers & ~15, 0, `modifiers ${parsed.modifiers}`);
        assert.deepStrictEqual(parse(parsed.key), parsed);
    }), { numRuns: 5000 });
});

test('modifiers in any order and spelling, each once, with any key, give exactly their bits', () => {
    // Each modifier's spellings, with its bits (AltGr, Ctrl and Alt at once, is in the tables above).
    const byBits = [[2, ['Ctrl', 'Control', 'CmdOrCtrl', 'CommandOrControl']], [1, ['Alt', 'Option']],
        [4, ['Shift']], [8, ['Super', 'Meta', 'Win']]];
    const modifiers = fc.shuffledSubarray(byBits)
        .chain((chosen) => fc.tuple(...chosen.map(([bits, names]) => spelt(names).map((name) => [name, bits]))));
    const key = fc.constantFrom(...KEYS.map(([name, vk]) => [name, vk, 0]),
        ...SHIFTED.map(([name, vk]) => [name, vk, 4]));
    fc.assert(fc.property(modifiers, key, (given, [name, vk, adds]) => {
        const accelerator = [...given.map(([modifier]) => modifier), name].join('+');
        const bits = given.reduce((all, [, b]) => all | b, adds);
        const parsed = parse(accelerator);
        assert.deepStrictEqual([parsed.vk, parsed.modifiers], [vk, bits], accelerator);
    }), { numRuns: 2000 });
});

// Faked for one call: what register() is told it runs on.
async function registerOn({ platform, arch, wow64, release }) {
    const saved = {
        platform: Object.getOwnPropertyDescriptor(process, 'platform'),
        arch: Object.getOwnPropertyDescriptor(process, 'arch'),
        wow64: process.env.PROCESSOR_ARCHITEW6432,
        release: os.release,
    };
    Object.defineProperty(process, 'platform', { value: platform });
    Object.defineProperty(process, 'arch', { value: arch });
    if (wow64) process.env.PROCESSOR_ARCHITEW6432 = wow64;
    else delete process.env.PROCESSOR_ARCHITEW6432;
    os.release = () => release;
    try {
        // Nothing there to start: past the platform check this is SPAWN_FAILED.
        return await register('A', null, { binaryPath: path.join(os.tmpdir(), 'hotkey-reporter-none', 'main2.exe') })
            .then(() => 'registered', (err) => err.code);
    } finally {
        Object.defineProperty(process, 'platform', saved.platform);
        Object.defineProperty(process, 'arch', saved.arch);
        if (saved.wow64 === undefined) delete process.env.PROCESSOR_ARCHITEW6432;
        else process.env.PROCESSOR_ARCHITEW6432 = saved.wow64;
        os.release = saved.release;
    }
}

test('64-bit Windows, and nothing else, gets past the platform check', async () => {
    const cases = [
        [{ platform: 'win32', arch: 'x64', release: '10.0.19045' }, 'SPAWN_FAILED'],
        // A 32-bit Node.js on 64-bit Windows starts the 64-bit exe all the same.
        [{ platform: 'win32', arch: 'ia32', wow64: 'AMD64', release: '10.0.19045' }, 'SPAWN_FAILED'],
        [{ platform: 'win32', arch: 'ia32', release: '10.0.19045' }, 'UNSUPPORTED_PLATFORM'],
        // Windows 11 on Arm runs x64 programs; Windows 10 on Arm does not.
        [{ platform: 'win32', arch: 'arm64', release: '10.0.22631' }, 'SPAWN_FAILED'],
        [{ platform: 'win32', arch: 'ia32', wow64: 'ARM64', release: '10.0.22631' }, 'SPAWN_FAILED'],
        [{ platform: 'win32', arch: 'arm64', release: '10.0.19045' }, 'UNSUPPORTED_PLATFORM'],
        [{ platform: 'linux', arch: 'x64', release: '6.1.0' }, 'UNSUPPORTED_PLATFORM'],
        [{ platform: 'darwin', arch: 'arm64', release: '23.1.0' }, 'UNSUPPORTED_PLATFORM'],
    ];
    for (const [on, code] of cases) assert.strictEqual(await registerOn(on), code, JSON.stringify(on));
});

test('off Windows, register() says so in its message', { skip: process.platform === 'win32' && 'this is Windows' }, async () => {
    await assert.rejects(register('F9'), (err) => {
        assert.strictEqual(err.code, 'UNSUPPORTED_PLATFORM');
        assert.match(err.message, /64-bit Windows only/);
        assert.match(err.message, /process\.platform is 'win32'/);
        return true;
    });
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
