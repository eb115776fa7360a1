'use strict';
// The app's one helper: started by its first hotkey, ended with its last,
// with unregisterAll(), and with the Node process that started it.
const assert = require('assert');
const childProcess = require('child_process');
const path = require('path');
const { test, after } = require('node:test');
const support = require('./support');
const { spawned, helperOf, addedIds, program, Lines, within, press, nextPress, nextExit, gone, ended, endOf } = support;
const { noHelperLeft, withHelper, onLinux, running, procStat } = support;
const { register, unregisterAll, isRegistered } = require('..');

test('ids freed by unregister() are used again: register and unregister forever, no helper left, the key free',
    withHelper, async () => {
        // With a hotkey kept, one helper sees every cycle.
        const kept = await register('Ctrl+Alt+W');
        const helper = helperOf(kept);
        for (let i = 0; i < 100; i++) {
            const hotkey = await register('W');
            assert.strictEqual(hotkey.pid, kept.pid, `cycle ${i}: another helper`);
            await hotkey.unregister();
        }
        assert.deepStrictEqual([...new Set(addedIds(helper))], [1, 2], 'the ids it used');
        const pressed = nextPress(kept);
        await press(0x57, 3);
        await pressed;
        await kept.unregister();
        assert.deepStrictEqual(await endOf(helper, 'the helper'), [0, null]);

        // With none kept, each cycle's helper ends with its one hotkey.
        const helpers = [];
        for (let i = 0; i < 30; i++) {
            const hotkey = await register('W');
            helpers.push(helperOf(hotkey));
            await hotkey.unregister();
        }
        assert.strictEqual(new Set(helpers).size, 30);
        for (const [i, each] of helpers.entries()) assert.deepStrictEqual(await endOf(each, `cycle ${i}`), [0, null]);
        await (await register('W')).unregister();
    });

test('an id freed below one still held goes to the next hotkey: both work, each with its own presses', withHelper,
    async () => {
        const counts = { a: 0, b: 0, c: 0 };
        const a = await register('Alt+Shift+F10', () => counts.a++);
        const b = await register('Alt+Shift+F11', () => counts.b++);
        await a.unregister();
        const c = await register('Alt+Shift+F12', () => counts.c++);
        try {
            assert.strictEqual(c.pid, b.pid, 'another helper');
            assert.deepStrictEqual(addedIds(helperOf(b)), [1, 2, 1], 'the ids it used');
            for (const [hotkey, vk] of [[c, 0x7b], [b, 0x7a], [c, 0x7b]]) {
                const pressed = nextPress(hotkey);
                await press(vk, 5);
                await pressed;
            }
            assert.deepStrictEqual(counts, { a: 0, b: 1, c: 2 });
            assert.ok(b.active && c.active);
        } finally {
            await unregisterAll();
        }
    });

test('register() while the helper is being ended: it still registers, and one helper holds a key at a time',
    withHelper, async () => {
        const first = await register('Ctrl+Alt+Q');
        // Not awaited: the add follows the remove on the same helper.
        const unregistered = first.unregister();
        const second = await register('Ctrl+Alt+Q');
        await unregistered;
        assert.strictEqual(second.active, true);
        let pressed = nextPress(second);
        await press(0x51, 3);
        await pressed;

        // Its helper's input already closed: another one registers it.
        const before = spawned.length;
        await second.unregister();
        const third = await register('Ctrl+Alt+Q');
        try {
            assert.strictEqual(spawned.length, before + 1, 'a new helper');
            pressed = nextPress(third);
            await press(0x51, 3);
            await pressed;
        } finally {
            await third.unregister();
        }

        // Until a helper told to end has gone it may hold keys: the next one starts after.
        const options = { binaryPath: program('HOTKEY_TEST_STAND_IN') };
        const slow = await register(8, null, options);
        const ending = unregisterAll();
        const next = await register(7, null, options);
        assert.ok(ended(helperOf(slow)), 'the next helper started while the last still ran');
        assert.strictEqual(next.active, true);
        await ending;
        await next.unregister();
    });

test("unregisterAll() ends the helper; its hotkeys get 'exit' (null, null), a register() on the way rejects",
    withHelper, async () => {
        const hotkeys = await Promise.all(['X', 'Y', 'F12'].map((key) => register(key)));
        const helper = helperOf(hotkeys[0]);
        const exits = hotkeys.map((hotkey) => nextExit(hotkey));
        // Caught at once: it may reject before unregisterAll() resolves, which waits for every helper still ending.
        const late = register('Ctrl+Y').then(() => assert.fail('Ctrl+Y registered'), (err) => err);
        await unregisterAll();
        assert.ok(ended(helper), 'the helper still runs');
        assert.strictEqual(helper.exitCode, 0, 'ended by the end of its input');
        for (const hotkey of hotkeys) {
            assert.strictEqual(hotkey.active, false, hotkey.key);
            assert.strictEqual(isRegistered(hotkey.key), false, hotkey.key);
        }
        assert.deepStrictEqual(await Promise.all(exits), Array(3).fill([null, null]));
        const err = await late;
        assert.strictEqual(err.code, 'SETUP_FAILED', `${err}`);
        assert.match(err.message, /unregisterAll\(\) ended the helper before it answered for Ctrl\+Y/);
        await within(unregisterAll(), 'unregisterAll() with nothing left');

        // Not awaited: the key it held is free for the helper that comes next.
        const x = await register('X');
        const ending = unregisterAll();
        const again = await register('X');
        await ending;
        assert.strictEqual(x.active, false);
        assert.strictEqual(again.active, true);
        await again.unregister();
    });

// A Node app that registers two keys and reports its helper's pid, then ends as told.
const APP = `
const { spawn } = require('child_process');
const { register } = require(process.argv[1]);
Promise.all([register('V'), register('Ctrl+V')]).then(([hotkey]) => {
    const how = process.argv[2];
    // 'killed': a child of its own that outlives it, started after the helper, holds what it inherited.
    const other = how === 'killed' ? spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'],
        { stdio: 'ignore', detached: true, windowsHide: true }) : null;
    process.stdout.write(hotkey.pid + ' ' + (other ? other.pid : 0) + '\\n', () => {
        if (how === 'exit') process.exit(3);
        if (how === 'throw') throw new Error('an uncaught exception');
        // 'killed': waits for its end, holding the keys.
    });
}, (err) => { console.error(err); process.exit(9); });
`;

test('a Node process that ends without unregistering, however it ends, leaves no helper and the keys free', withHelper,
    async () => {
        const cases = [
            { how: 'exit', what: 'process.exit()', code: 3 },
            { how: 'throw', what: 'an uncaught exception', code: 1 },
            // TerminateProcess or kill -9 from outside runs none of its code: the helper's input closes with it,
            // on Linux within 2 s, though a child of the app still runs.
            { how: 'killed', what: 'killed from outside', code: null },
        ];
        for (const c of cases) {
            const app = childProcess.spawn(process.execPath, ['-e', APP, path.join(__dirname, '..'), c.how],
                { stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true });
            let errors = '';
            app.stderr.on('data', (chunk) => (errors += chunk));
            const exited = new Promise((resolve) => app.on('exit', (code) => resolve(code)));
            // node.exe starts slowly under Wine.
            const line = await new Lines(app.stdout, `the app (${c.what})`).next(60000);
            const [pid, other] = (line || '').split(' ').map(Number);
            assert.ok(pid > 0, `${c.what}: the app said ${JSON.stringify(line)}: ${errors}`);
            try {
                if (c.how === 'killed') app.kill('SIGKILL');
                const code = await within(exited, `${c.what}: the app's end`);
                if (c.code !== null) assert.strictEqual(code, c.code, `${c.what}: ${errors}`);
                await gone(pid, `${c.what}: the helper`, process.platform === 'linux' ? 2000 : undefined);
                if (other) assert.ok(running(other), `${c.what}: the app's child ended, so it proves nothing`);
            } finally {
                if (other) process.kill(other);
            }
            await Promise.all([register('V'), register('Ctrl+V')]).then(() => unregisterAll());
        }
    });

// An app that handles Ctrl+C itself: it says so, and says each press.
const INTERRUPTED = `
const { register } = require(process.argv[1]);
process.on('SIGINT', () => process.stdout.write('interrupted\\n'));
register('Ctrl+Alt+V', () => process.stdout.write('pressed\\n')).then((hotkey) => {
    process.stdout.write(hotkey.pid + '\\n');
    process.stdin.on('end', () => hotkey.unregister()).resume();
}, (err) => { console.error(err); process.exit(9); });
`;

test("Ctrl+C in the app's terminal (SIGINT to its process group) reaches the app alone: its hotkeys stay", onLinux,
    async () => {
        // A process group of its own, as a terminal gives a command.
        const app = childProcess.spawn(process.execPath, ['-e', INTERRUPTED, path.join(__dirname, '..')],
            { stdio: ['pipe', 'pipe', 'pipe'], detached: true });
        let errors = '';
        app.stderr.on('data', (chunk) => (errors += chunk));
        const exited = new Promise((resolve) => app.on('exit', (code) => resolve(code)));
        const lines = new Lines(app.stdout, 'the app');
        try {
            const pid = Number(await lines.next());
            assert.ok(pid > 0, errors);
            assert.notStrictEqual(procStat(pid).pgid, procStat(app.pid).pgid, "the helper is in the app's process group");
            process.kill(-app.pid, 'SIGINT');
            assert.strictEqual(await lines.next(), 'interrupted');
            await press(0x56, 3);
            assert.strictEqual(await lines.next(), 'pressed', 'the hotkey went with the SIGINT');
            assert.ok(running(pid));
            // The end of its input: it unregisters, and with no helper left it ends.
            app.stdin.end();
            assert.strictEqual(await within(exited, "the app's end"), 0, errors);
            await gone(pid, 'the helper');
        } finally {
            app.kill('SIGKILL');
        }
    });

after(noHelperLeft);
