'use strict';
// The real helper, real presses: what an app sees from register() on Windows.
const assert = require('assert');
const childProcess = require('child_process');
const { test, after } = require('node:test');
const support = require('./support');
const { spawned, program, within, Lines, press, nextPress, running, ended, noHelperLeft, windowsOnly } = support;
const { register, isRegistered, HotkeyError } = require('..');

// The helper a Hotkey runs, as the package spawned it.
function helperOf(hotkey) {
    const child = spawned.find((c) => c.pid === hotkey.pid);
    assert.ok(child, `no helper with pid ${hotkey.pid} was spawned`);
    return child;
}

// Each test its own keys, so that a helper one leaves behind cannot answer another.
test('accelerators register the combination they name, with each modifier or none, and get its presses', windowsOnly,
    async () => {
        const cases = [
            ['Ctrl+F9', 0x78, 2, 'Ctrl+F9'],
            ['f10', 0x79, 0, 'F10'],
            ['CmdOrCtrl+Num5', 0x65, 2, 'Ctrl+Num5'],
            ['commandorcontrol+q', 0x51, 2, 'Ctrl+Q'],
            ['Control+Space', 0x20, 2, 'Ctrl+Space'],
            ['Alt+Space', 0x20, 1, 'Alt+Space'],
            ['Option+Shift+Q', 0x51, 5, 'Alt+Shift+Q'],
            ['Shift+F8', 0x77, 4, 'Shift+F8'],
            ['Super+J', 0x4a, 8, 'Win+J'],
            ['AltGr+E', 0x45, 3, 'Ctrl+Alt+E'],
            ['Win+Shift+Alt+Ctrl+F7', 0x76, 15, 'Ctrl+Alt+Shift+Win+F7'],
            ['CmdOrCtrl+!', 0x31, 6, 'Ctrl+Shift+1'],
            ['Ctrl+Alt+;', 0xba, 3, 'Ctrl+Alt+;'],
            [0x4b, 0x4b, 2, 'Ctrl+K'],
            [0x5d, 0x5d, 2, 'Ctrl+0x5D'],
        ];
        for (const [key, vk, modifiers, shown] of cases) {
            let presses = 0;
            const hotkey = await register(key, () => presses++);
            try {
                assert.deepStrictEqual([hotkey.key, hotkey.vk, hotkey.modifiers], [shown, vk, modifiers]);
                assert.deepStrictEqual(helperOf(hotkey).spawnargs.slice(1), [String(vk), String(modifiers)], shown);
                assert.strictEqual(hotkey.active, true);
                assert.ok(running(hotkey.pid), `${shown}: no helper with pid ${hotkey.pid}`);
                assert.strictEqual(isRegistered(shown), true, `isRegistered(${shown})`);
                for (let i = 1; i <= 2; i++) {
                    const pressed = nextPress(hotkey);
                    await press(vk, modifiers);
                    await pressed;
                    assert.strictEqual(presses, i, `${shown}: onPress calls`);
                }
            } finally {
                await hotkey.unregister();
            }
            assert.strictEqual(isRegistered(key), false, `${shown}: isRegistered after unregister()`);
        }
    });

test("one key with other modifiers: each hotkey gets only its own combination's presses", windowsOnly, async () => {
    const counts = { K: 0, 'Ctrl+K': 0, 'Ctrl+Shift+K': 0 };
    const hotkeys = {};
    for (const key of Object.keys(counts)) hotkeys[key] = await register(key, () => counts[key]++);
    try {
        assert.deepStrictEqual(Object.values(hotkeys).map((hotkey) => hotkey.modifiers), [0, 2, 6]);
        // Ctrl+Alt+Shift+K is none of them: a line it gave one would come before that one's next press.
        await press(75, 7);
        for (const key of ['Ctrl+Shift+K', 'K', 'Ctrl+K', 'K', 'Ctrl+Shift+K', 'Ctrl+K']) {
            const hotkey = hotkeys[key];
            const pressed = nextPress(hotkey);
            await press(75, hotkey.modifiers);
            await pressed;
        }
        assert.deepStrictEqual(counts, { K: 2, 'Ctrl+K': 2, 'Ctrl+Shift+K': 2 });
    } finally {
        await Promise.all(Object.values(hotkeys).map((hotkey) => hotkey.unregister()));
    }
});

test('two hotkeys at once each get only their own presses', windowsOnly, async () => {
    const counts = { R: 0, S: 0 };
    const r = await register('Ctrl+R', () => counts.R++);
    const s = await register('Ctrl+S', () => counts.S++);
    try {
        assert.notStrictEqual(r.pid, s.pid, 'one helper each');
        for (const [hotkey, vk] of [[r, 82], [s, 83], [r, 82]]) {
            const pressed = nextPress(hotkey);
            await press(vk);
            await pressed;
        }
        // The other helper's lines would have come before the next press's.
        assert.deepStrictEqual(counts, { R: 2, S: 1 });
    } finally {
        await Promise.all([r.unregister(), s.unregister()]);
    }
});

test('one combination twice: the second is TAKEN, its helper ended, the first still works', windowsOnly, async () => {
    const first = await register('Ctrl+G');
    try {
        assert.strictEqual(isRegistered('control+g'), true);
        assert.strictEqual(isRegistered(71), true, 'a code is Ctrl + that code');
        assert.strictEqual(isRegistered('G'), false, 'G alone is another combination');
        assert.strictEqual(isRegistered('Ctrl+Shift+G'), false, 'Ctrl+Shift+G is another combination');
        // However it is spelt.
        for (const again of [71, 'CmdOrCtrl+g']) {
            const before = spawned.length;
            const err = await register(again).then(() => assert.fail(`${again}: registered twice`), (e) => e);
            assert.ok(err instanceof HotkeyError);
            assert.strictEqual(err.code, 'TAKEN');
            assert.match(err.message, /Ctrl\+G is taken by another hotkey of this app: unregister that one first/);
            const second = spawned[before];
            assert.ok(second && ended(second), 'the refused helper must have ended before the promise rejected');
        }
        assert.strictEqual(isRegistered('Ctrl+G'), true, 'a refused register() does not drop the first');

        const pressed = nextPress(first);
        await press(71);
        await pressed;
        assert.strictEqual(first.active, true);
    } finally {
        await first.unregister();
    }
});

test('a combination another program holds is TAKEN, saying so', windowsOnly, async () => {
    // Not through the package: a helper of its own plays the other program, holding Alt+G.
    const other = childProcess.spawn(program('HOTKEY_REPORTER_BINARY'), ['71', '1'],
        { stdio: ['ignore', 'pipe', 'ignore'], windowsHide: true });
    try {
        assert.strictEqual(await new Lines(other.stdout, 'the other program').next(), '0');
        await assert.rejects(register('Alt+G'), (err) => {
            assert.strictEqual(err.code, 'TAKEN');
            assert.match(err.message, /Alt\+G is taken: another program holds it, or Windows keeps it for itself/);
            return true;
        });
        assert.strictEqual(isRegistered('Alt+G'), false);
    } finally {
        other.kill();
    }
});

test('repeat: false asks the system for one press per hold (MOD_NOREPEAT), and the presses come', windowsOnly,
    async () => {
        // Wine repeats held keys all the same, so what can be seen here is the bit on the helper's command line.
        const hotkey = await register('Ctrl+Shift+F6', null, { repeat: false });
        try {
            assert.deepStrictEqual(helperOf(hotkey).spawnargs.slice(1), ['117', String(6 | 0x4000)]);
            assert.strictEqual(hotkey.modifiers, 6, 'modifiers is the combination, without the repeat bit');
            assert.strictEqual(isRegistered('Ctrl+Shift+F6'), true);
            const pressed = nextPress(hotkey);
            await press(117, 6);
            await pressed;
        } finally {
            await hotkey.unregister();
        }
    });

test('unregister ends the helper, frees the key, and may be called again', windowsOnly, async () => {
    const hotkey = await register('Ctrl+H');
    const exits = [];
    hotkey.on('exit', (code, signal) => exits.push([code, signal]));
    await hotkey.unregister();
    assert.strictEqual(hotkey.active, false);
    assert.strictEqual(running(hotkey.pid), false, 'the helper is still running');
    assert.deepStrictEqual(exits, [[null, 'SIGTERM']]);
    assert.strictEqual(isRegistered('Ctrl+H'), false);
    await within(hotkey.unregister(), 'a second unregister()');
    assert.strictEqual(exits.length, 1, "one 'exit' only");

    const again = await register('Ctrl+H');
    const pressed = nextPress(again);
    await press(72);
    await pressed;
    await again.unregister();
});

test("a helper killed from outside gives 'exit' and active === false", windowsOnly, async () => {
    let presses = 0;
    const hotkey = await register('J', () => presses++);
    const exited = within(new Promise((resolve) => hotkey.once('exit', (...args) => resolve(args))), "'exit'");
    // Not through the package: taskkill ends it as another program would.
    childProcess.execFileSync('taskkill', ['/F', '/PID', String(hotkey.pid)], { stdio: 'ignore', windowsHide: true });
    const [code, signal] = await exited;
    assert.strictEqual(signal, null);
    assert.strictEqual(typeof code, 'number');
    assert.strictEqual(hotkey.active, false);
    assert.strictEqual(isRegistered('J'), false, 'a helper that has gone holds nothing');
    await within(hotkey.unregister(), 'unregister() after the helper ended');
    assert.strictEqual(presses, 0);
});

test('under Node the helper writes LF alone, and CR LF split across reads is still one line', windowsOnly, async () => {
    // The bytes as Node.js gets them, spawned the way the package does it.
    const helper = childProcess.spawn(program('HOTKEY_REPORTER_BINARY'), ['85'],
        { stdio: ['ignore', 'pipe', 'ignore'], windowsHide: true });
    let bytes = '';
    let arrived = () => {};
    helper.stdout.on('data', (chunk) => {
        bytes += chunk.toString('latin1');
        arrived();
    });
    const got = (want) => within(new Promise((resolve) => {
        arrived = () => bytes.length >= want.length && resolve();
        arrived();
    }), `${JSON.stringify(want)} from the helper`);
    try {
        await got('0\n');
        await press(85);
        await got('0\n786\n');
        // The README's protocol section says so: Node hands the child the C
        // runtime's descriptor table without the text-mode flag.
        assert.strictEqual(bytes, '0\n786\n');
    } finally {
        helper.kill();
    }

    // A stand-in writes "0" CR LF and "786" CR LF with every CR and LF on its own.
    const hotkey = await register(4, null, { binaryPath: program('HOTKEY_TEST_STAND_IN') });
    try {
        await nextPress(hotkey, 'the stand-in');
    } finally {
        await hotkey.unregister();
    }
});

test('press to callback, informally', windowsOnly, async (t) => {
    const hotkey = await register('F11');
    const ms = [];
    try {
        for (let i = 0; i < 40; i++) {
            const pressed = nextPress(hotkey);
            const sent = await press(122, 0);
            ms.push((await pressed) - sent);
        }
    } finally {
        await hotkey.unregister();
    }
    ms.sort((a, b) => a - b);
    const median = ms[ms.length >> 1];
    t.diagnostic(`press -> 'press': ${ms.length} presses, median ${median.toFixed(2)} ms, ` +
        `min ${ms[0].toFixed(2)} ms, max ${ms[ms.length - 1].toFixed(2)} ms (SendInput returned -> callback)`);
});

after(noHelperLeft);
