'use strict';
// The real helper, real presses: what an app sees from register() on Windows.
const assert = require('assert');
const childProcess = require('child_process');
const { test, after } = require('node:test');
const { spawned, program, within, press, nextPress, running, ended, noHelperLeft, windowsOnly } = require('./support');
const { register, HotkeyError } = require('..');

// Each test its own keys, so that a helper one leaves behind cannot answer another.
test('names and codes register as Ctrl+key and get their presses', windowsOnly, async () => {
    const cases = [
        ['Ctrl+F9', 120, 'Ctrl+F9'],
        ['f10', 121, 'Ctrl+F10'],
        ['CmdOrCtrl+Num5', 101, 'Ctrl+Num5'],
        ['commandorcontrol+q', 81, 'Ctrl+Q'],
        ['Control+Space', 32, 'Ctrl+Space'],
        [0x4b, 75, 'Ctrl+K'],
        [0x5d, 0x5d, 'Ctrl+0x5D'],
    ];
    for (const [key, vk, shown] of cases) {
        let presses = 0;
        const hotkey = await register(key, () => presses++);
        try {
            assert.strictEqual(hotkey.key, shown);
            assert.strictEqual(hotkey.vk, vk);
            assert.strictEqual(hotkey.active, true);
            assert.ok(running(hotkey.pid), `${shown}: no helper with pid ${hotkey.pid}`);
            for (let i = 1; i <= 2; i++) {
                const pressed = nextPress(hotkey);
                await press(vk);
                await pressed;
                assert.strictEqual(presses, i, `${shown}: onPress calls`);
            }
        } finally {
            await hotkey.unregister();
        }
    }
});

test('two hotkeys at once each get only their own presses', windowsOnly, async () => {
    const counts = { R: 0, S: 0 };
    const r = await register('R', () => counts.R++);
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

test('the same key twice: the second is TAKEN, its helper ended, the first still works', windowsOnly, async () => {
    const first = await register('G');
    try {
        const before = spawned.length;
        const err = await register('Ctrl+G').then(() => assert.fail('registered twice'), (e) => e);
        assert.ok(err instanceof HotkeyError);
        assert.strictEqual(err.code, 'TAKEN');
        assert.match(err.message, /Ctrl\+G is taken/);
        const second = spawned[before];
        assert.ok(second && ended(second), 'the refused helper must have ended before the promise rejected');

        const pressed = nextPress(first);
        await press(71);
        await pressed;
        assert.strictEqual(first.active, true);
    } finally {
        await first.unregister();
    }
});

test('unregister ends the helper, frees the key, and may be called again', windowsOnly, async () => {
    const hotkey = await register('H');
    const exits = [];
    hotkey.on('exit', (code, signal) => exits.push([code, signal]));
    await hotkey.unregister();
    assert.strictEqual(hotkey.active, false);
    assert.strictEqual(running(hotkey.pid), false, 'the helper is still running');
    assert.deepStrictEqual(exits, [[null, 'SIGTERM']]);
    await within(hotkey.unregister(), 'a second unregister()');
    assert.strictEqual(exits.length, 1, "one 'exit' only");

    const again = await register('H');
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
            const sent = await press(122);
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
