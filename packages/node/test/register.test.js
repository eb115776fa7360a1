'use strict';
// The real helper, real presses: what an app sees from register() on Windows and on Linux.
const assert = require('assert');
const childProcess = require('child_process');
const { test, after } = require('node:test');
const support = require('./support');
const { spawned, helperOf, addedIds, program, within, Lines, press, down, up, nextPress, nextRelease, nextExit } = support;
const { running, ended, endOf, noHelperLeft, withHelper, onLinux, deadDisplay, withEnv, withEnvs, grab, letGo } = support;
const { setLayout } = support;
const { onBus, withPortal } = require('./portal_bus');
const { register, unregister, isRegistered, configureShortcuts, HotkeyError } = require('..');

// The environment of a Wayland session on the portal stand-in's bus, as the helper reads it (wayland.test.js's).
function wayland(bus) {
    return {
        DBUS_SESSION_BUS_ADDRESS: bus.address, WAYLAND_DISPLAY: 'wayland-test', XDG_SESSION_TYPE: undefined,
        MAIN2_BACKEND: undefined, HOTKEY_REPORTER_APP_ID: 'org.example.PushToTalk',
    };
}

// Each test its own keys, so that a helper one leaves behind cannot answer another.
test('accelerators register the combination they name, with each modifier or none, and get its presses and releases',
    withHelper, async () => {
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
            const events = [];
            const hotkey = await register(key, () => events.push('press'));
            hotkey.on('release', () => events.push('release'));
            try {
                assert.deepStrictEqual([hotkey.key, hotkey.vk, hotkey.modifiers], [shown, vk, modifiers]);
                const helper = helperOf(hotkey);
                const [id] = addedIds(helper).slice(-1);
                assert.match(helper.sent, new RegExp(`^add ${id} ${vk} ${modifiers}\n`, 'm'), shown);
                assert.strictEqual(hotkey.active, true);
                assert.ok(running(hotkey.pid), `${shown}: no helper with pid ${hotkey.pid}`);
                assert.strictEqual(isRegistered(shown), true, `isRegistered(${shown})`);
                for (let i = 1; i <= 2; i++) {
                    const released = nextRelease(hotkey);
                    await press(vk, modifiers);
                    await released;
                    assert.deepStrictEqual(events, Array(i).fill(['press', 'release']).flat(), `${shown}: events`);
                }
            } finally {
                await hotkey.unregister();
            }
            assert.strictEqual(isRegistered(key), false, `${shown}: isRegistered after unregister()`);
        }
    });

test('one helper for every hotkey of the app: started by the first register(), ended after the last', withHelper,
    async () => {
        const before = spawned.length;
        // At once: the calls share the helper the first one starts, which takes the app id as it starts.
        const hotkeys = await withEnv('HOTKEY_REPORTER_APP_ID', 'org.example.PushToTalk',
            () => Promise.all(['Ctrl+Alt+1', 'Ctrl+Alt+2', 'Ctrl+Alt+3'].map((key) => register(key))));
        hotkeys.push(await register('Ctrl+Alt+4', null, { description: ' Fourth  hotkey\t' }));
        assert.strictEqual(spawned.length, before + 1, 'helpers started');
        const helper = spawned[before];
        assert.deepStrictEqual(hotkeys.map((hotkey) => hotkey.pid), Array(4).fill(helper.pid));
        // Its input is how it knows the app has gone; never a shell. Hidden on
        // Windows; on Linux in a process group of its own, which a terminal's
        // Ctrl+C does not reach. The app id and descriptions go to the Linux
        // helper alone, which may take them to the desktop portal.
        // Its standard error is read on Linux alone, where it may say it went through X11 grabs under Wayland.
        const [args, own, described] = {
            win32: [['--serve'], { stdio: ['pipe', 'pipe', 'ignore'], windowsHide: true }, ''],
            linux: [['--serve', '--app-id', 'org.example.PushToTalk'], { stdio: ['pipe', 'pipe', 'pipe'], detached: true },
                ' Fourth  hotkey'],
        }[process.platform];
        assert.deepStrictEqual(helper.spawnargs.slice(1), args);
        assert.deepStrictEqual(helper.options, own);
        assert.deepStrictEqual(addedIds(helper).sort(), [1, 2, 3, 4]);
        assert.match(helper.sent, new RegExp(`^add ${addedIds(helper)[3]} 52 3${described}\n`, 'm'));

        const [last, ...others] = hotkeys.reverse();
        await Promise.all(others.map((hotkey) => hotkey.unregister()));
        assert.ok(running(helper.pid), 'the helper went while a hotkey was left');
        const pressed = nextPress(last);
        await press(0x34, 3);
        await pressed;
        await last.unregister();
        // The end of its input ends it.
        assert.deepStrictEqual(await endOf(helper, 'the helper, after the last unregister()'), [0, null]);

        const again = await register('Ctrl+Alt+1');
        try {
            assert.strictEqual(spawned.length, before + 2);
            assert.strictEqual(again.pid, spawned[before + 1].pid, 'a new helper');
        } finally {
            await again.unregister();
        }
    });

test("one key with other modifiers: each hotkey gets only its own combination's presses", withHelper, async () => {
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

test("'release' comes once the key is up, once per hold however often it repeats", withHelper, async () => {
    const events = [];
    // Keys alone: another key held does not change the combination of the next.
    const heldKey = await register('F2');
    const marker = await register('F4');
    for (const [hotkey, name] of [[heldKey, 'held'], [marker, 'marker']])
        for (const event of ['press', 'release']) hotkey.on(event, () => events.push(`${name} ${event}`));
    try {
        // Held, and repeated as a keyboard does while a key is held.
        for (let i = 0; i < 2; i++) {
            const pressed = nextPress(heldKey);
            await down(0x71, 0);
            await pressed;
        }
        // The marker's lines come after any release of the held key that had come.
        let markerReleased = nextRelease(marker);
        await press(0x73, 0);
        await markerReleased;
        const released = nextRelease(heldKey);
        await up(0x71, 0);
        await released;
        assert.deepStrictEqual(events, ['held press', 'held press', 'marker press', 'marker release', 'held release']);

        // Unregistered while held: nothing more comes for it.
        const pressed = nextPress(heldKey);
        await down(0x71, 0);
        await pressed;
        await heldKey.unregister();
        await up(0x71, 0);
        markerReleased = nextRelease(marker);
        await press(0x73, 0);
        await markerReleased;
        assert.deepStrictEqual(events.slice(5), ['held press', 'marker press', 'marker release']);
    } finally {
        await up(0x71, 0);
        await Promise.all([heldKey.unregister(), marker.unregister()]);
    }
});

// The system's error code for a combination already held: Windows' 1409, X's BadAccess.
const HELD = { win32: '1409', linux: '10' }[process.platform];

test('one combination twice in this app: TAKEN at once, saying so in its words; the first still works', withHelper,
    async () => {
        const first = await register('Ctrl+G');
        try {
            assert.strictEqual(isRegistered('control+g'), true);
            assert.strictEqual(isRegistered(71), true, 'a code is Ctrl + that code');
            assert.strictEqual(isRegistered('G'), false, 'G alone is another combination');
            assert.strictEqual(isRegistered('Ctrl+Shift+G'), false, 'Ctrl+Shift+G is another combination');
            const before = spawned.length;
            // However it is spelt.
            for (const again of [71, 'CmdOrCtrl+g']) {
                const err = await register(again).then(() => assert.fail(`${again}: registered twice`), (e) => e);
                assert.ok(err instanceof HotkeyError);
                assert.strictEqual(err.code, 'TAKEN');
                assert.match(err.message, new RegExp(`^Ctrl\\+G is taken by another hotkey of this app: .*\\(error ${HELD}\\)`));
                assert.match(err.message, /its unregister\(\) or unregister\('Ctrl\+G'\)/);
            }
            assert.strictEqual(spawned.length, before, 'a helper was started for it');
            assert.strictEqual(isRegistered('Ctrl+G'), true, 'a refused register() does not drop the first');

            const pressed = nextPress(first);
            await press(71);
            await pressed;
            assert.strictEqual(first.active, true);
        } finally {
            await first.unregister();
        }

        // Both at once: one gets it.
        const results = await Promise.allSettled([register('Ctrl+Shift+G'), register('shift+control+g')]);
        assert.deepStrictEqual(results.map((result) => result.status).sort(), ['fulfilled', 'rejected']);
        const refused = results.find((result) => result.status === 'rejected').reason;
        assert.strictEqual(refused.code, 'TAKEN');
        assert.match(refused.message, /by another hotkey of this app/);
        await results.find((result) => result.status === 'fulfilled').value.unregister();
    });

test('a combination another program holds is TAKEN, naming the error; free again once it lets go', withHelper,
    async () => {
        const exe = program('HOTKEY_REPORTER_BINARY');
        // Not through the package: helpers of its own play the other program (another X client), holding Alt+G.
        const holders = [
            { what: 'the one-key form', args: ['71', '1'], input: null, answer: '0' },
            { what: 'another serving helper', args: ['--serve'], input: 'add 9 71 1\n', answer: 'registered 9' },
        ];
        const said = {
            win32: /^Alt\+G is taken: another program holds it, or Windows keeps it for itself \(error 1409\)/,
            linux: /^Alt\+G is taken: X said BadAccess \(error 10\), another X client holds it/,
        }[process.platform];
        for (const holder of holders) {
            const other = childProcess.spawn(exe, holder.args, { stdio: ['pipe', 'pipe', 'ignore'], windowsHide: true });
            try {
                if (holder.input) other.stdin.write(holder.input);
                assert.strictEqual(await new Lines(other.stdout, holder.what).next(), holder.answer);
                await assert.rejects(register('Alt+G'), (err) => {
                    assert.strictEqual(err.code, 'TAKEN', holder.what);
                    assert.match(err.message, said, holder.what);
                    return true;
                });
                assert.strictEqual(isRegistered('Alt+G'), false);
            } finally {
                other.kill();
            }
            await within(new Promise((resolve) => other.on('close', resolve)), `${holder.what}: its end`);
            await (await register('Alt+G')).unregister();
        }
    });

test('repeat: false asks the system for one press per hold (MOD_NOREPEAT), and the presses come', withHelper,
    async () => {
        // Wine repeats held keys all the same, so what can be seen here is the bit in the helper's command.
        const hotkey = await register('Ctrl+Shift+F6', null, { repeat: false });
        try {
            const [id] = addedIds(helperOf(hotkey)).slice(-1);
            assert.match(helperOf(hotkey).sent, new RegExp(`^add ${id} 117 ${6 | 0x4000}\n`, 'm'));
            assert.strictEqual(hotkey.modifiers, 6, 'modifiers is the combination, without the repeat bit');
            assert.strictEqual(isRegistered('Ctrl+Shift+F6'), true);
            const pressed = nextPress(hotkey);
            await press(117, 6);
            await pressed;
        } finally {
            await hotkey.unregister();
        }
    });

test("unregister() frees the key with 'exit' (null, null), may be called again, and leaves the others", withHelper,
    async () => {
        const other = await register('Ctrl+Shift+H');
        const hotkey = await register('Ctrl+H');
        const exits = [];
        hotkey.on('exit', (code, signal) => exits.push([code, signal]));
        let presses = 0;
        hotkey.on('press', () => presses++);
        const unregistered = hotkey.unregister();
        assert.strictEqual(isRegistered('Ctrl+H'), false, 'isRegistered once unregister() is called');
        await unregistered;
        assert.strictEqual(hotkey.active, false);
        assert.deepStrictEqual(exits, [[null, null]]);
        await within(hotkey.unregister(), 'a second unregister()');
        assert.strictEqual(exits.length, 1, "one 'exit' only");

        // The other hotkey's press comes after any the first would have had.
        const pressed = nextPress(other);
        await press(72);
        await press(72, 6);
        await pressed;
        assert.strictEqual(presses, 0, 'a press after unregister()');
        assert.strictEqual(other.active, true);

        const again = await register('Ctrl+H');
        assert.strictEqual(again.pid, other.pid, 'the same helper');
        const pressedAgain = nextPress(again);
        await press(72);
        await pressedAgain;
        await Promise.all([again.unregister(), other.unregister()]);
    });

test('unregister(accelerator) frees the Hotkey of that combination, however spelt; false when none holds it',
    withHelper, async () => {
        const hotkey = await register('Ctrl+Shift+U');
        const exit = nextExit(hotkey);
        // Two at once: the first frees it, the second finds nothing.
        assert.deepStrictEqual(await Promise.all([unregister('shift+control+u'), unregister('CmdOrCtrl+Shift+U')]),
            [true, false]);
        assert.strictEqual(hotkey.active, false);
        assert.deepStrictEqual(await exit, [null, null]);
        assert.strictEqual(await unregister('Ctrl+Shift+U'), false, 'once more');
        assert.strictEqual(await unregister('F13'), false, 'never registered');
        await assert.rejects(unregister('Command+U'), { code: 'BAD_KEY' });
        await (await register('Ctrl+Shift+U')).unregister();
    });

test("a helper killed from outside: every hotkey gets 'exit' and goes inactive; the next register() starts another",
    withHelper, async () => {
        let presses = 0;
        const hotkeys = [await register('J', () => presses++), await register('Ctrl+J', () => presses++)];
        const exits = hotkeys.map((hotkey) => nextExit(hotkey));
        // Not through the package: taskkill or kill -9 ends it as another program would.
        if (process.platform === 'win32')
            childProcess.execFileSync('taskkill', ['/F', '/PID', String(hotkeys[0].pid)], { stdio: 'ignore', windowsHide: true });
        else process.kill(hotkeys[0].pid, 'SIGKILL');
        for (const [code, signal] of await Promise.all(exits)) {
            // Windows gives an exit status; Linux tells the signal.
            if (process.platform === 'win32') assert.deepStrictEqual([typeof code, signal], ['number', null]);
            else assert.deepStrictEqual([code, signal], [null, 'SIGKILL']);
        }
        for (const hotkey of hotkeys) {
            assert.strictEqual(hotkey.active, false, hotkey.key);
            assert.strictEqual(isRegistered(hotkey.key), false, `${hotkey.key}: a helper that has gone holds nothing`);
            await within(hotkey.unregister(), `${hotkey.key}: unregister() after the helper ended`);
        }

        const before = spawned.length;
        const again = await register('J');
        try {
            assert.strictEqual(spawned.length, before + 1, 'a new helper');
            const pressed = nextPress(again);
            await press(0x4a, 0);
            await pressed;
        } finally {
            await again.unregister();
        }
        assert.strictEqual(presses, 0);
    });

test('under Node the helper writes LF alone, and CR LF split across reads is still one line', withHelper, async () => {
    // The bytes as Node.js gets them, spawned the way the package does it.
    const helper = childProcess.spawn(program('HOTKEY_REPORTER_BINARY'), ['--serve'],
        { stdio: ['pipe', 'pipe', 'ignore'], windowsHide: true });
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
    const exited = new Promise((resolve) => helper.on('close', resolve));
    try {
        helper.stdin.write('add 1 85 2\n');
        await got('registered 1\n');
        await press(85);
        await got('registered 1\npress 1\nrelease 1\n');
        // Node hands the child the C runtime's descriptor table without the text-mode flag.
        assert.strictEqual(bytes, 'registered 1\npress 1\nrelease 1\n');
        helper.stdin.end();
        assert.strictEqual(await within(exited, 'its end at the end of its input'), 0);
    } finally {
        helper.kill();
    }

    // A stand-in writes its lines with every CR and LF on its own.
    const hotkey = await register(4, null, { binaryPath: program('HOTKEY_TEST_STAND_IN') });
    try {
        await Promise.all([nextPress(hotkey, 'the stand-in'), nextRelease(hotkey, 'the stand-in')]);
    } finally {
        await hotkey.unregister();
    }
    assert.deepStrictEqual(await endOf(helperOf(hotkey), 'the stand-in'), [0, null]);
});

test('what a helper writes on its standard error holds nothing up; only a line that begins with the X11-under-Wayland ' +
    'words warns, once, and on Linux alone', withHelper, async () => {
    const warnings = [];
    const onWarning = (warning) => warnings.push(warning);
    process.on('warning', onWarning);
    try {
        // Under Wayland, where the package looks for that line; on Windows it looks for none.
        await withEnvs({ WAYLAND_DISPLAY: 'wayland-test', MAIN2_BACKEND: undefined }, async () => {
            // The stand-in writes more than a pipe holds there before it answers: unread, it would hang.
            const hotkey = await within(register(10, null, { binaryPath: program('HOTKEY_TEST_STAND_IN') }),
                'the answer of a helper that writes on its standard error first');
            const closed = new Promise((resolve) => helperOf(hotkey).once('close', resolve));
            await hotkey.unregister();
            // All it wrote has been read by then; a warning comes a tick after it was read.
            await within(closed, "the stand-in's end");
            await new Promise(setImmediate);
        });
    } finally {
        process.off('warning', onWarning);
    }
    const ours = warnings.filter((warning) => warning.code === 'HOTKEY_REPORTER_X11_UNDER_WAYLAND');
    assert.strictEqual(ours.length, process.platform === 'linux' ? 1 : 0, ours.map(String).join('\n'));
});

test('presses in a row: each reaches the callback once, with one release, and nothing more', withHelper, async () => {
    const events = [];
    const hotkey = await register('F11', () => events.push('press'));
    hotkey.on('release', () => events.push('release'));
    try {
        for (let i = 0; i < 20; i++) {
            const released = nextRelease(hotkey);
            await press(122, 0);
            await released;
        }
        // A marker hotkey's press, after the last release: anything late of F11 would come before it.
        const marker = await register('F12');
        const marked = nextPress(marker);
        await press(123, 0);
        await marked;
        await marker.unregister();
    } finally {
        await hotkey.unregister();
    }
    assert.deepStrictEqual(events, Array.from({ length: 20 }, () => ['press', 'release']).flat());
});

test("a 'press' listener that throws in an app that runs on: the next press comes once, and every later reply",
    onLinux, async () => {
        const app = childProcess.spawn(process.execPath, [require.resolve('./throwing_app.js')],
            { stdio: ['ignore', 'pipe', 'inherit'] });
        let out = '';
        app.stdout.on('data', (chunk) => (out += chunk));
        const [code] = await within(new Promise((resolve) => app.on('close', (...end) => resolve(end))), 'the app', 30000);
        const result = JSON.parse(out.trim().split('\n').at(-1) || '{}');
        assert.strictEqual(code, 0, JSON.stringify(result));
        assert.deepStrictEqual(result, {
            seen: ['press', 'release', 'press', 'release', 'other'],
            // Each throw reaches the app once, as an uncaught exception.
            caught: ['listener 1', 'listener 2'],
        });
    });

// Resolves once the desktop has said which trigger it bound for the hotkey:
// its line comes right after the reply, but may be read after register() has resolved.
async function bound(hotkey) {
    if (hotkey.trigger === null) await within(new Promise((resolve) => hotkey.once('change', resolve)), `${hotkey.key}'s trigger`);
    return hotkey.trigger;
}

// Every 'lost', 'regained' and 'change' of these hotkeys, as [hotkey, event, what it carries], and the next of them.
function eventsOf(hotkeys) {
    const seen = [];
    let waiting = null;
    const put = (entry) => {
        seen.push(entry);
        if (waiting) waiting();
    };
    for (const hotkey of hotkeys) {
        hotkey.on('change', (trigger) => put([hotkey.key, 'change', trigger, hotkey.trigger]));
        hotkey.on('lost', (err) => put([hotkey.key, 'lost', err.code, err === hotkey.lost && err instanceof HotkeyError,
            err.message]));
        hotkey.on('regained', () => put([hotkey.key, 'regained', hotkey.lost]));
    }
    // Resolves once `count` events have come in all.
    seen.until = (count, what) => within(new Promise((resolve) => {
        waiting = () => seen.length >= count && resolve();
        waiting();
    }), what);
    return seen;
}

test("configureShortcuts() with Windows' or X11's hotkeys: NOT_CONFIGURABLE, the app's own key picker named; with " +
    'none registered no helper starts; the hotkey goes on, and a wrong option is a TypeError', withHelper, async () => {
    const notConfigurable = (err) => {
        assert.ok(err instanceof HotkeyError, String(err));
        assert.strictEqual(err.code, 'NOT_CONFIGURABLE', err.message);
        assert.match(err.message, /^configureShortcuts\(\): these hotkeys are Windows' or X11's own, which no desktop settings hold \(error 8\)\. Let the user pick the key in the app's own key picker/);
        return true;
    };
    const before = spawned.length;
    await assert.rejects(configureShortcuts(), notConfigurable);
    assert.strictEqual(spawned.length, before, 'a helper started for configureShortcuts()');
    const hotkey = await register('Alt+Shift+F5');
    try {
        // In turn with an add of the same tick, by the one helper.
        const [other] = await Promise.all([register('Alt+Shift+F6'),
            assert.rejects(configureShortcuts({ timeoutMs: 20000 }), notConfigurable)]);
        await other.unregister();
        assert.match(helperOf(hotkey).sent, /^configure\n/m);
        assert.strictEqual(spawned.length, before + 1);
        for (const [options, code] of [['x', 'ERR_INVALID_ARG_TYPE'], [{ timeoutMs: 0 }, 'ERR_INVALID_ARG_VALUE'],
            [{ binaryPath: '' }, 'ERR_INVALID_ARG_VALUE']]) {
            await assert.rejects(configureShortcuts(options), (err) => err instanceof TypeError && err.code === code);
        }
        const released = nextRelease(hotkey);
        await press(0x74, 5);
        await released;
    } finally {
        await hotkey.unregister();
    }
});

test("'lost' by its code and 'regained' on X: a new keyboard layout without the key (256), one whose key another " +
    'X client holds (10), and a layout that gives it back; lost is not gone', onLinux, async () => {
    const hotkey = await register('Ctrl+Y');
    const other = await register('F2');
    const seen = eventsOf([hotkey, other]);
    try {
        assert.strictEqual(hotkey.lost, null);
        // Russian alone has no y.
        await setLayout('ru');
        await seen.until(1, 'lost under ru');
        await setLayout('us');
        await seen.until(2, 'regained under us');
        // Under the German layout Y is the key that types z here, which the presser holds with Ctrl.
        await grab(0x5a, 2);
        await setLayout('de');
        await seen.until(3, 'lost under de');
        await letGo();
        await setLayout('us');
        await seen.until(4, 'regained under us again');
        // It fires again.
        const pressed = nextPress(hotkey);
        await press(0x59, 2);
        await pressed;
        // F2 is on every one of those layouts: nothing of it.
        assert.deepStrictEqual(seen.map((event) => event.slice(0, 4)), [
            ['Ctrl+Y', 'lost', 'NO_KEY', true], ['Ctrl+Y', 'regained', null],
            ['Ctrl+Y', 'lost', 'TAKEN', true], ['Ctrl+Y', 'regained', null],
        ]);
        const messages = seen.filter(([, what]) => what === 'lost').map((event) => event[4]);
        assert.match(messages[0], /^Ctrl\+Y no longer fires: the new keyboard layout has no key for it, or none for one of its modifiers \(error 256\)\. It fires again once a layout has it\.$/);
        assert.match(messages[1], /^Ctrl\+Y no longer fires: on the new keyboard layout its combination is held by another X client \(error 10\)/);
        // Lost is not gone: both stay registered, their helper the same.
        assert.deepStrictEqual([hotkey.active, other.active, other.lost, hotkey.lost], [true, true, null, null]);
        assert.strictEqual(other.pid, hotkey.pid);
    } finally {
        await letGo();
        await setLayout('us');
        await Promise.all([hotkey.unregister(), other.unregister()]);
    }
});

test("'change' and 'lost' through the portal: the trigger the desktop bound, in UTF-8, and its changes (the same " +
    "again is none); the desktop closing the session is SESSION_CLOSED for each, and a later bind 'regained'",
withPortal, () => onBus([], (bus) => withEnvs(wayland(bus), async () => {
    const hotkey = await register('Ctrl+Alt+P');
    const other = await register('F9');
    const session = (await bus.sessions()).at(-1).handle;
    // The stand-in describes a shortcut by its preferred trigger, as the helper sent it.
    assert.deepStrictEqual([await bound(hotkey), await bound(other), hotkey.lost], ['CTRL+ALT+p', 'F9', null]);
    const seen = eventsOf([hotkey, other]);
    await bus.ok(`describe ${session} CTRL+ALT+p Drücke F9`);
    await seen.until(1, 'the new trigger');
    await bus.ok(`describe ${session} CTRL+ALT+p Drücke F9`);
    await bus.ok(`describe ${session} CTRL+ALT+p Strg+Alt+P`);
    await seen.until(2, 'the trigger after it');
    await bus.ok(`close ${session}`);
    await seen.until(4, 'the session closed');
    // The next add binds them again, in a session of its own.
    const third = await register('F8');
    await seen.until(7, 'both bound again');
    try {
        assert.deepStrictEqual(seen.map((event) => event.slice(0, 4)), [
            ['Ctrl+Alt+P', 'change', 'Drücke F9', 'Drücke F9'],
            // The same trigger again is no change.
            ['Ctrl+Alt+P', 'change', 'Strg+Alt+P', 'Strg+Alt+P'],
            ['Ctrl+Alt+P', 'lost', 'SESSION_CLOSED', true], ['F9', 'lost', 'SESSION_CLOSED', true],
            // The new session's bind describes it anew: F9's is what it was.
            ['Ctrl+Alt+P', 'change', 'CTRL+ALT+p', 'CTRL+ALT+p'],
            ['Ctrl+Alt+P', 'regained', null], ['F9', 'regained', null],
        ]);
        assert.match(seen[2][4], /^Ctrl\+Alt\+P no longer fires: the desktop closed the portal session that held it \(error 5\)\. Unregister it and register it again/);
        assert.deepStrictEqual([hotkey.active, other.active, third.active], [true, true, true]);
        assert.deepStrictEqual([other.pid, third.pid], [hotkey.pid, hotkey.pid]);
        const pressed = nextPress(other);
        await bus.ok(`activate ${(await bus.sessions()).at(-1).handle} F9`);
        await pressed;
    } finally {
        await Promise.all([hotkey.unregister(), other.unregister(), third.unregister()]);
    }
})));

test("'lost' through the portal when a later add's bind and binding the earlier hotkeys again both leave one out or " +
    "fail: DECLINED or PORTAL_FAILED by its code, and 'regained' at the next bind", withPortal,
() => onBus([], (bus) => withEnvs(wayland(bus), async () => {
    const cases = [
        { answer: 'answer 0 list none', refused: 'DECLINED', code: 'DECLINED', says: /^F7 no longer fires: the desktop bound it again without it \(error 4\), as when the user left it out in its dialog\. A later register\(\) binds it again with the new hotkey\.$/ },
        { answer: 'answer 2', refused: 'PORTAL_FAILED', code: 'PORTAL_FAILED', says: /^F7 no longer fires: the desktop's GlobalShortcuts portal failed to bind it again \(error 2\)\. A later register\(\) binds it again with the new hotkey\.$/ },
    ];
    for (const c of cases) {
        const hotkey = await register('F7');
        assert.strictEqual(await bound(hotkey), 'F7');
        const seen = eventsOf([hotkey]);
        try {
            // The new add's bind, and then the earlier hotkey's alone.
            await bus.ok(c.answer);
            await bus.ok(c.answer);
            await assert.rejects(register('F6'), { code: c.refused }, c.answer);
            await seen.until(1, `${c.answer}: the lost hotkey`);
            assert.deepStrictEqual(seen[0].slice(1, 4), ['lost', c.code, true], c.answer);
            assert.match(seen[0][4], c.says, c.answer);
            assert.strictEqual(hotkey.active, true, c.answer);
            const later = await register('F5');
            await seen.until(2, `${c.answer}: regained`);
            assert.deepStrictEqual(seen[1], ['F7', 'regained', null], c.answer);
            const pressed = nextPress(hotkey, `F7 after ${c.answer}`);
            await bus.ok(`activate ${(await bus.sessions()).at(-1).handle} F7`);
            await pressed;
            await later.unregister();
        } finally {
            await hotkey.unregister();
        }
    }
})));

test('an event word it does not know, and events of an id not in use, are skipped; the events after them come',
    withHelper, async () => {
        // At the add of 0x0C the stand-in plays, for 0x0B, what no helper writes yet and a stale id's lines,
        // then a trigger of 0x0B.
        const options = { binaryPath: program('HOTKEY_TEST_STAND_IN') };
        const hotkey = await register(11, null, options);
        const seen = eventsOf([hotkey]);
        const other = await register(12, null, options);
        await seen.until(1, 'the trigger after them');
        assert.deepStrictEqual([...seen], [['Ctrl+0x0B', 'change', 'Strg+Alt+P', 'Strg+Alt+P']]);
        assert.deepStrictEqual([hotkey.active, hotkey.lost, other.active, other.trigger], [true, null, true, null]);
        await Promise.all([hotkey.unregister(), other.unregister()]);
    });

test('a key the keyboard layout lacks is NO_KEY, saying so; the helper and its other hotkeys go on', onLinux,
    async () => {
        // Xvfb's keyboard map has no F13 to F24.
        const other = await register('Ctrl+F9');
        try {
            for (const key of ['F13', 'Ctrl+Shift+F24']) {
                await assert.rejects(register(key), (err) => {
                    assert.ok(err instanceof HotkeyError);
                    assert.strictEqual(err.code, 'NO_KEY', `${key}: ${err.message}`);
                    assert.ok(err.message.startsWith(`${key} cannot be registered: the current keyboard layout has no key for it`),
                        err.message);
                    assert.match(err.message, /\(error 256\)/);
                    return true;
                });
                assert.strictEqual(isRegistered(key), false);
            }
            assert.ok(running(other.pid), 'the helper ended');
            const pressed = nextPress(other);
            await press(0x78, 2);
            await pressed;
        } finally {
            await other.unregister();
        }
    });

test('no X display, DISPLAY unset or naming one nothing answers at: NO_DISPLAY at once, saying which', onLinux,
    async () => {
        const cases = [
            { display: undefined, says: 'DISPLAY is not set' },
            // In the helper's words, from its standard error.
            { display: deadDisplay(), says: `nothing answers at ${deadDisplay()}` },
            { display: 'no:such:name', says: 'DISPLAY=no:such:name names no display' },
        ];
        for (const c of cases) {
            const before = spawned.length;
            // Far beyond the deadline below: it must not wait for a time-out.
            const err = await withEnv('DISPLAY', c.display, () => within(register('Ctrl+F8', null, { timeoutMs: 60000 })
                .then(() => assert.fail(`${c.says}: registered`), (e) => e), `NO_DISPLAY (${c.says})`));
            assert.ok(err instanceof HotkeyError, `${err}`);
            assert.strictEqual(err.code, 'NO_DISPLAY', err.message);
            assert.ok(err.message.startsWith(`hotkey-reporter found no X display to register Ctrl+F8 on: ${c.says}. `),
                err.message);
            assert.match(err.message, /run the app in the desktop session, or set DISPLAY to its display/);
            assert.ok(ended(spawned[before]), `${c.says}: the helper must have ended before the promise rejected`);
            assert.strictEqual(isRegistered('Ctrl+F8'), false);
        }
        // With the display back, the next register() starts a helper that works.
        const hotkey = await register('Ctrl+F8');
        try {
            const pressed = nextPress(hotkey);
            await press(0x77, 2);
            await pressed;
        } finally {
            await hotkey.unregister();
        }
    });

after(noHelperLeft);
