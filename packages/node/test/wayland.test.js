'use strict';
// Linux under Wayland: the real helper through the desktop's portal, played
// by its stand-in on a private session bus (portal_bus.js), which records
// every call and plays the user's answers and the desktop's presses; the
// fallback to X11 grabs on the test's Xvfb; the app id and descriptions by
// the helper's own rules; and the command.
const assert = require('assert');
const childProcess = require('child_process');
const os = require('os');
const path = require('path');
const fc = require('fast-check');
const { test, after } = require('node:test');
const support = require('./support');
const { helperOf, program, within, Lines, press, nextPress, nextRelease, nextExit, endOf, ended } = support;
const { noHelperLeft, onLinux, deadDisplay, withEnv, withEnvs, startCli } = support;
const { onBus, withPortal } = require('./portal_bus');
const { register, isRegistered, configureShortcuts, HotkeyError } = require('..');
const { descriptionOf } = require('../desktop.js');

const APP_ID = 'org.example.PushToTalk';
// A session bus address where nothing listens: no portal, and no bus at all.
const NO_BUS = `unix:path=${path.join(os.tmpdir(), 'no such dir', 'bus')}`;

// The environment of a Wayland session on `bus`, as the helper reads it, with `more` over it.
function wayland(bus, more = {}) {
    return {
        DBUS_SESSION_BUS_ADDRESS: bus ? bus.address : NO_BUS, WAYLAND_DISPLAY: 'wayland-test',
        XDG_SESSION_TYPE: undefined, MAIN2_BACKEND: undefined, HOTKEY_REPORTER_APP_ID: APP_ID, ...more,
    };
}

// The helper the package started last.
function lastHelper() {
    return support.spawned.filter((child) => child.spawnargs.includes('--serve')).at(-1);
}

// The newest session's handle, in which the last bind put its shortcuts.
async function newestSession(bus) {
    return (await bus.sessions()).at(-1).handle;
}

test('through the portal: the app id first, the adds made together in one bind with their descriptions, the ' +
    'presses and releases the desktop tells', withPortal, () => onBus([], (bus) => withEnvs(wayland(bus), async () => {
    const events = [];
    const plain = await register('F9', () => events.push('F9'));
    // Made together while the helper runs: one write, so one bind, one dialog at most.
    const [talk, mute] = await Promise.all([
        register('CmdOrCtrl+Shift+K', () => events.push('talk'), { description: '  Push to talk – Sprechtaste ' }),
        register('Alt+Space', () => events.push('mute'), { description: 'Mute' }),
    ]);
    talk.on('release', () => events.push('talk up'));
    const hotkeys = [plain, talk, mute];
    const helper = helperOf(talk);
    assert.deepStrictEqual(hotkeys.map((hotkey) => hotkey.pid), Array(3).fill(helper.pid));
    assert.deepStrictEqual(helper.spawnargs.slice(1), ['--serve', '--app-id', APP_ID]);

    const calls = await bus.calls();
    assert.deepStrictEqual(calls.slice(0, 3).map((call) => call.method), ['Register', 'CreateSession', 'BindShortcuts']);
    assert.strictEqual(calls[0].args[0], APP_ID);
    assert.strictEqual(calls.filter((call) => call.method === 'Register').length, 1);
    const binds = calls.filter((call) => call.method === 'BindShortcuts');
    assert.strictEqual(binds.length, 2, 'the adds made together were bound apart');
    // As given, blanks around it dropped and the rest in UTF-8; without one, the combination's name.
    assert.deepStrictEqual(binds[1].args[1].map(([id, { description }]) => [id, description]),
        [['F9', 'F9'], ['CTRL+SHIFT+k', 'Push to talk – Sprechtaste'], ['ALT+space', 'Mute']]);

    const session = await newestSession(bus);
    const released = nextRelease(talk);
    await bus.ok(`activate ${session} CTRL+SHIFT+k`);
    await bus.ok(`deactivate ${session} CTRL+SHIFT+k`);
    await released;
    const muted = nextPress(mute);
    await bus.ok(`activate ${session} ALT+space`);
    await muted;
    const pressed = nextPress(plain);
    await bus.ok(`activate ${session} F9`);
    await pressed;
    assert.deepStrictEqual(events, ['talk', 'talk up', 'mute', 'F9']);
    await Promise.all(hotkeys.map((hotkey) => hotkey.unregister()));
    assert.deepStrictEqual(await endOf(helper, 'the helper'), [0, null]);
})));

test("the desktop's answers: declined or not bound is DECLINED, a failure PORTAL_FAILED; the hotkey held goes on",
    withPortal, () => onBus([], (bus) => withEnvs(wayland(bus), async () => {
        const kept = await register('F9');
        const session = await newestSession(bus);
        const cases = [
            { answer: 'answer 1', code: 'DECLINED', says: /^Ctrl\+Alt\+D was declined: the user did not allow it in the desktop's dialog \(error 1\), such as GNOME's Global Shortcuts dialog cancelled/ },
            { answer: 'answer 0 list none', code: 'DECLINED', says: /^Ctrl\+Alt\+D was not bound: the desktop answered without it \(error 4\)\. On KDE Plasma another global shortcut holds its key there, or Plasma did not take the shortcut; on GNOME the user left it out/ },
            { answer: 'answer 2', code: 'PORTAL_FAILED', says: /^the desktop's GlobalShortcuts portal failed to bind Ctrl\+Alt\+D \(error 2\)\./ },
        ];
        for (const c of cases) {
            await bus.ok(c.answer);
            await assert.rejects(register('Ctrl+Alt+D'), (err) => {
                assert.ok(err instanceof HotkeyError, `${c.answer}: ${err}`);
                assert.strictEqual(err.code, c.code, `${c.answer}: ${err.message}`);
                assert.match(err.message, c.says, c.answer);
                return true;
            });
            assert.strictEqual(isRegistered('Ctrl+Alt+D'), false, c.answer);
            // Still in the session it was bound in first.
            const pressed = nextPress(kept, `F9 after ${c.answer}`);
            await bus.ok(`activate ${session} F9`);
            await pressed;
        }
        assert.strictEqual(kept.active, true);
        await kept.unregister();
    })));

test("configureShortcuts() through a portal of GlobalShortcuts version 2: ConfigureShortcuts on the app's session, " +
    'in turn behind an add; none before a hotkey is registered, and no helper started; a failure PORTAL_FAILED',
withPortal, () => onBus(['mode version-2 on'], (bus) => withEnvs(wayland(bus), async () => {
    const before = support.spawned.length;
    await assert.rejects(configureShortcuts(), (err) => err instanceof HotkeyError && err.code === 'NOT_CONFIGURABLE' &&
        /^configureShortcuts\(\): no hotkey of this app is registered yet, so the desktop has none of its shortcuts to show \(error 7\)\. Register one first/.test(err.message));
    assert.strictEqual(support.spawned.length, before, 'a helper started for configureShortcuts()');
    const talk = await register('F9');
    await configureShortcuts();
    // The add of the same tick binds the whole set in a new session: the call goes on that one, once it is bound.
    const [mute] = await Promise.all([register('Alt+Space'), configureShortcuts()]);
    const calls = (await bus.calls()).filter((call) => ['BindShortcuts', 'ConfigureShortcuts'].includes(call.method));
    assert.deepStrictEqual(calls.map((call) => call.method),
        ['BindShortcuts', 'ConfigureShortcuts', 'BindShortcuts', 'ConfigureShortcuts']);
    const session = await newestSession(bus);
    assert.deepStrictEqual(calls[3].args, [session, '', {}]);
    await bus.ok('mode configure-fails on');
    await assert.rejects(configureShortcuts(), (err) => err instanceof HotkeyError && err.code === 'PORTAL_FAILED' &&
        /^configureShortcuts\(\): the desktop's GlobalShortcuts portal failed to show its shortcut settings \(error 2\)/
            .test(err.message));
    const pressed = nextPress(mute);
    await bus.ok(`activate ${session} ALT+space`);
    await pressed;
    await Promise.all([talk.unregister(), mute.unregister()]);
})));

test('configureShortcuts() through a portal older than GlobalShortcuts version 2: NOT_CONFIGURABLE, saying so',
    withPortal, () => onBus([], (bus) => withEnvs(wayland(bus), async () => {
        const hotkey = await register('F9');
        await assert.rejects(configureShortcuts(), (err) => err instanceof HotkeyError &&
            err.code === 'NOT_CONFIGURABLE' && /^configureShortcuts\(\): this desktop's GlobalShortcuts portal is older than version 2/.test(err.message));
        assert.ok(!(await bus.calls()).some((call) => call.method === 'ConfigureShortcuts'));
        await hotkey.unregister();
    })));

test('no app id where the portal wants one: NO_APP_ID, naming the fix; with HOTKEY_REPORTER_APP_ID it registers',
    withPortal, () => onBus(['mode app-id-required on'], async (bus) => {
        await withEnvs(wayland(bus, { HOTKEY_REPORTER_APP_ID: undefined }), async () => {
            const err = await register('Ctrl+Alt+I').then(() => assert.fail('registered'), (e) => e);
            assert.ok(err instanceof HotkeyError, `${err}`);
            assert.strictEqual(err.code, 'NO_APP_ID', err.message);
            assert.match(err.message, /^the desktop portal refused Ctrl\+Alt\+I: .*\(error 3\)\. Give the app's id, the basename of its \.desktop file .*HOTKEY_REPORTER_APP_ID/);
            // It holds nothing, so it has gone.
            assert.deepStrictEqual(await endOf(lastHelper(), 'the helper refused'), [0, null]);
        });
        await withEnvs(wayland(bus), async () => {
            const hotkey = await register('Ctrl+Alt+I');
            assert.deepStrictEqual((await bus.calls()).filter((call) => call.method === 'Register').map((call) => call.args[0]),
                [APP_ID]);
            await hotkey.unregister();
        });
    }));

test("an app id the portal's Registry refuses (no .desktop file): the warning, once, naming the fix; the hotkeys work " +
    'as an app\'s without an app id', withPortal, () => onBus(['mode app-info-required on'], (bus) => withEnvs(wayland(bus),
    async () => {
        const warnings = [];
        let warned;
        const first = new Promise((resolve) => (warned = resolve));
        const onWarning = (warning) => {
            warnings.push(warning);
            if (warning.code === 'HOTKEY_REPORTER_APP_ID_UNKNOWN') warned();
        };
        process.on('warning', onWarning);
        try {
            const hotkeys = [await register('Ctrl+Alt+W'), await register('Ctrl+Alt+V')];
            await within(first, 'the warning');
            const helper = helperOf(hotkeys[0]);
            assert.deepStrictEqual(helper.spawnargs.slice(1), ['--serve', '--app-id', APP_ID]);
            const ours = warnings.filter((warning) => warning.code === 'HOTKEY_REPORTER_APP_ID_UNKNOWN');
            assert.match(ours[0].message, /^hotkey-reporter: the desktop portal refused the app id org\.example\.PushToTalk \(.*App info not found.*\); install org\.example\.PushToTalk\.desktop in an applications folder \(~\/\.local\/share\/applications or \/usr\/share\/applications\).*without an app id\. An Electron app names that file with "desktopName" in its package\.json \("desktopName": "org\.example\.PushToTalk\.desktop"\)/);
            // Still the portal's: the session is the app's without an app id, and its presses come.
            assert.deepStrictEqual((await bus.sessions()).map((session) => session.app_id), [null]);
            const pressed = nextPress(hotkeys[1]);
            await bus.ok(`activate ${await newestSession(bus)} CTRL+ALT+v`);
            await pressed;
            await Promise.all(hotkeys.map((hotkey) => hotkey.unregister()));
            await endOf(helper, 'the helper');
            await new Promise(setImmediate);
            // Once for the helper, and nothing said of X11.
            assert.deepStrictEqual(warnings.map((warning) => warning.code), ['HOTKEY_REPORTER_APP_ID_UNKNOWN']);
        } finally {
            process.off('warning', onWarning);
        }
    })));

test('an answer slower than timeoutMs: register() waits for it, and the hotkey held gets its presses meanwhile',
    withPortal, () => onBus([], (bus) => withEnvs(wayland(bus), async () => {
        const kept = await register('F9');
        const session = await newestSession(bus);
        // A dialog the user takes a while over.
        await bus.ok('answer 0 delay 1500');
        const asked = Date.now();
        const slow = register('Ctrl+Alt+S', null, { timeoutMs: 200 });
        await bus.ok('wait BindShortcuts 2 10000');
        const pressed = nextPress(kept);
        await bus.ok(`activate ${session} F9`);
        await pressed;
        const hotkey = await within(slow, 'the slow answer');
        assert.ok(Date.now() - asked >= 1500, 'it answered before the stand-in did');
        assert.strictEqual(hotkey.pid, kept.pid, 'the same helper, not ended for a time-out');
        const held = nextPress(hotkey);
        await bus.ok(`activate ${await newestSession(bus)} CTRL+ALT+s`);
        await held;
        await Promise.all([kept.unregister(), hotkey.unregister()]);
    })));

test('the portal leaving the bus: every hotkey gets exit (1, null), a register() still waiting PORTAL_FAILED',
    withPortal, () => onBus([], (bus) => withEnvs(wayland(bus), async () => {
        const hotkeys = await Promise.all([register('F9'), register('Ctrl+Alt+L')]);
        const exits = hotkeys.map((hotkey) => nextExit(hotkey));
        await bus.ok('answer 0 delay 60000');
        // Its refusal may come before the stand-in's "ok" to the leave: taken at once, it is never unhandled.
        const waiting = register('Ctrl+Alt+M').then(() => assert.fail('registered'), (err) => err);
        await bus.ok('wait BindShortcuts 2 10000');
        await bus.ok('leave');
        assert.deepStrictEqual(await Promise.all(exits), [[1, null], [1, null]]);
        for (const hotkey of hotkeys) {
            assert.strictEqual(hotkey.active, false, hotkey.key);
            assert.strictEqual(isRegistered(hotkey.key), false, hotkey.key);
        }
        const err = await waiting;
        assert.strictEqual(err.code, 'PORTAL_FAILED', err.message);
        assert.match(err.message, /^the desktop's GlobalShortcuts portal went away before it answered for Ctrl\+Alt\+M/);
    })));

test('no portal under Wayland and X11 grabs: the warning, once per helper, and hotkeys that work on X', withPortal,
    () => onBus(['mode global-shortcuts off'], (bus) => withEnvs(wayland(bus), async () => {
        const warnings = [];
        let warned;
        const nextWarning = () => new Promise((resolve) => (warned = resolve));
        const onWarning = (warning) => {
            if (warning.code !== 'HOTKEY_REPORTER_X11_UNDER_WAYLAND') return;
            warnings.push(warning);
            warned();
        };
        process.on('warning', onWarning);
        try {
            const first = nextWarning();
            const hotkeys = [await register('Ctrl+Alt+X'), await register('Ctrl+Alt+Z')];
            await within(first, 'the warning');
            assert.match(warnings[0].message, /^hotkey-reporter: this Wayland desktop offers no GlobalShortcuts portal, so the hotkeys are X11 grabs through XWayland, which may see keys only while one of the app's own windows has focus\.$/);
            assert.deepStrictEqual(await bus.sessions(), [], 'a portal session');
            // Xvfb's grabs, pressed on it.
            const pressed = nextPress(hotkeys[1]);
            await press(0x5a, 3);
            await pressed;
            const helper = helperOf(hotkeys[0]);
            await Promise.all(hotkeys.map((hotkey) => hotkey.unregister()));
            await endOf(helper, 'the first helper');
            assert.strictEqual(warnings.length, 1, 'one helper, one warning');
            // A helper of its own, a warning of its own.
            const second = nextWarning();
            await (await register('Ctrl+Alt+X')).unregister();
            await within(second, "the second helper's warning");
            assert.strictEqual(warnings.length, 2);
        } finally {
            process.off('warning', onWarning);
        }
    })));

test("X's refusal under Wayland, from a helper that went through X11 grabs, is X's whenever the line saying so is " +
    'read: TAKEN by another X client, not by this app', withPortal, () => onBus(['mode global-shortcuts off'], (bus) =>
    withEnvs(wayland(bus), async () => {
        const said = /^Ctrl\+Alt\+Y is taken: X said BadAccess \(error 10\), another X client holds it/;
        // The stand-in writes that line 300 ms after its refusal, as the order of reads on two pipes may make it.
        await assert.rejects(register(13, null, { binaryPath: program('HOTKEY_TEST_STAND_IN') }), (err) => {
            assert.strictEqual(err.code, 'TAKEN', err.message);
            assert.match(err.message, /^Ctrl\+Enter is taken: X said BadAccess \(error 10\), another X client holds it/);
            return true;
        });
        // The real helper, with another X client holding Ctrl+Alt+Y, on a helper's first register, several times.
        const other = childProcess.spawn(program('HOTKEY_REPORTER_BINARY'), ['--serve'],
            { env: { ...process.env, MAIN2_BACKEND: 'x11' }, stdio: ['pipe', 'pipe', 'ignore'] });
        try {
            other.stdin.write('add 1 89 3\n');
            assert.strictEqual(await new Lines(other.stdout, 'the other client').next(), 'registered 1');
            for (let run = 0; run < 5; run++) {
                await assert.rejects(register('Ctrl+Alt+Y'), (err) => {
                    assert.strictEqual(err.code, 'TAKEN', `run ${run}: ${err.message}`);
                    assert.match(err.message, said, `run ${run}`);
                    return true;
                });
                await endOf(lastHelper(), `run ${run}: the helper`);
            }
        } finally {
            other.stdin.end();
            await endOf(other, 'the other client');
        }
    })));

test('neither the portal nor an X display under Wayland: NO_PORTAL at once, saying why', withPortal,
    () => onBus(['mode global-shortcuts off'], async (bus) => {
        const cases = [
            { env: wayland(bus, { DISPLAY: undefined }), says: /this Wayland desktop offers no GlobalShortcuts portal on the session bus, and there is no X display to fall back on \(DISPLAY is not set\)\./ },
            { env: wayland(null, { DISPLAY: deadDisplay() }), says: new RegExp(`and there is no X display to fall back on \\(nothing answers at DISPLAY=${deadDisplay()}\\)`) },
            // Forced to the portal outside Wayland, with X there: no fallback.
            { env: { ...wayland(bus), WAYLAND_DISPLAY: undefined, MAIN2_BACKEND: 'portal' }, says: /MAIN2_BACKEND=portal sends the helper to the desktop portal, and the session bus offers no GlobalShortcuts portal/ },
        ];
        for (const c of cases) {
            await withEnvs(c.env, async () => {
                // Far beyond the deadline below: it must not wait.
                const err = await within(register('Ctrl+F8', null, { timeoutMs: 60000 }).then(() => assert.fail('registered'), (e) => e), 'NO_PORTAL');
                assert.ok(err instanceof HotkeyError, `${err}`);
                assert.strictEqual(err.code, 'NO_PORTAL', err.message);
                assert.match(err.message, /^hotkey-reporter cannot register Ctrl\+F8: /);
                assert.match(err.message, c.says);
                assert.ok(ended(lastHelper()), 'the helper must have ended before the promise rejected');
            });
        }
    }));

test("an app id is the helper's: what register() takes, main2 --serve --app-id takes, and what it refuses the helper " +
    'refuses', onLinux, async () => {
    const none = path.join(os.tmpdir(), 'no such dir', 'main2');
    const cases = [
        [APP_ID, true], ['a.b', true], ['org.example.Push-To_Talk2', true], ['_a.-b', true], ['A.b.C.d.E', true],
        [`org.example.${'x'.repeat(243)}`, true], [`org.example.${'x'.repeat(244)}`, false],
        ['PushToTalk', false], ['.org.example', false], ['org..example', false], ['org.example.', false],
        ['org.2example', false], ['2org.example', false], ['org.exämple', false], ['org.example.Push To Talk', false],
        ['org/example', false],
    ];
    for (const [id, good] of cases) {
        // Checked before anything starts: a program that is not there is SPAWN_FAILED only for an id it takes.
        const err = await withEnv('HOTKEY_REPORTER_APP_ID', id, () => register('F9', null, { binaryPath: none }))
            .then(() => assert.fail(`${id}: registered`), (e) => e);
        assert.strictEqual(err.code, good ? 'SPAWN_FAILED' : 'ERR_INVALID_ARG_VALUE', `${id}: ${err.message}`);
        if (!good) {
            assert.ok(err instanceof TypeError);
            assert.match(err.message, /^hotkey-reporter: HOTKEY_REPORTER_APP_ID must be an app id, the basename of the app's \.desktop file/);
        }
        // On X11 it takes the app id unused, and ends with its input.
        const helper = childProcess.spawnSync(program('HOTKEY_REPORTER_BINARY'), ['--serve', '--app-id', id],
            { input: '', env: { ...process.env, MAIN2_BACKEND: 'x11' }, timeout: support.DEADLINE_MS });
        assert.strictEqual(helper.status, good ? 0 : 2, `${id}: the helper`);
    }
});

test("a description is the helper's: whatever register() takes the helper takes as sent, and where the package is " +
    'stricter, that is by choice', onLinux, async () => {
    // One helper on X11, which reads an add's description and leaves it unused: each add of F9 is answered
    // registered or refused 10 (the same combination again), and invalid for a description it cannot take.
    const helper = childProcess.spawn(program('HOTKEY_REPORTER_BINARY'), ['--serve'],
        { env: { ...process.env, MAIN2_BACKEND: 'x11' }, stdio: ['pipe', 'pipe', 'ignore'] });
    const replies = new Lines(helper.stdout, 'the helper');
    let id = 0;
    const takes = async (text) => {
        helper.stdin.write(`add ${++id} 120 0 ${text}\n`);
        const reply = await replies.next();
        assert.match(reply, /^(registered|refused|invalid)\b/);
        return reply !== 'invalid';
    };
    const none = path.join(os.tmpdir(), 'no such dir', 'main2');
    const accepts = (text) => register('F9', null, { binaryPath: none, description: text })
        .then(() => assert.fail('registered'), (err) => err.code === 'SPAWN_FAILED');
    try {
        const cases = [
            ['Push to talk', true, true],
            ['  Push  to talk \t', true, true],
            ['😀 Sprechtaste', true, true],
            // 255 bytes and 256, once the blanks around are dropped.
            [`${'é'.repeat(127)}a`, true, true], ['é'.repeat(128), false, false], [`${'a'.repeat(255)}   `, true, true],
            ['Push\u0001', false, false], ['Push\u007f', false, false],
            // A tab inside is a blank, kept as the blanks inside are.
            ['Push\tto talk', true, true], ['\tPush\t \tto talk\t', true, true],
            // Stricter: a C1 control shows as nothing a user can read; half a surrogate pair would go as U+FFFD;
            // leaving the option out is the way to have none.
            ['Push\u0085', false, true], ['Push \ud83d', false, true], ['', false, true],
        ];
        for (const [text, packageTakes, helperTakes] of cases) {
            const what = JSON.stringify(text);
            assert.strictEqual(await accepts(text), packageTakes, `register() with ${what}`);
            assert.strictEqual(await takes(text), helperTakes, `the helper with ${what}`);
        }
        // And any text at all: what the package would send, the helper takes.
        const texts = fc.sample(fc.oneof(fc.string({ unit: 'binary', maxLength: 140 }),
            fc.string({ unit: fc.constantFrom(' ', '\t', 'a', 'é', '€', '😀', '\u0085', '\n'), maxLength: 300 })), 400);
        let sent = 0;
        for (const text of texts) {
            let description;
            try {
                description = descriptionOf(text);
            } catch {
                continue;
            }
            sent++;
            assert.ok(await takes(description), `the helper called the add with ${JSON.stringify(description)} invalid`);
        }
        // Not a check that holds for want of texts.
        assert.ok(sent > 100, `only ${sent} of the texts were taken`);
    } finally {
        helper.stdin.end();
        await endOf(helper, 'the helper');
    }
});

test('the command under Wayland: --app-id to the portal first, a line per press and release the desktop tells, ' +
    'and an exit status for each refusal', withPortal, () => onBus(['mode app-id-required on'], async (bus) => {
    const env = wayland(bus, { HOTKEY_REPORTER_APP_ID: undefined });
    const c = startCli(['--app-id', APP_ID, '--release', 'Ctrl+Alt+K'], env);
    try {
        assert.match(await c.errors.next(), /^hotkey-reporter: Ctrl\+Alt\+K registered/);
        assert.strictEqual((await bus.calls())[0].method, 'Register');
        assert.strictEqual((await bus.calls())[0].args[0], APP_ID);
        const session = await newestSession(bus);
        await bus.ok(`activate ${session} CTRL+ALT+k`);
        assert.strictEqual(await c.lines.next(), 'Ctrl+Alt+K pressed');
        await bus.ok(`deactivate ${session} CTRL+ALT+k`);
        assert.strictEqual(await c.lines.next(), 'Ctrl+Alt+K released');
        c.child.stdin.end();
        assert.strictEqual(await within(c.exited, 'its end'), 0, c.stderr);
    } finally {
        c.child.kill();
    }

    const cases = [
        { args: ['Ctrl+Alt+K'], status: 12, says: /^the desktop portal refused Ctrl\+Alt\+K: .*to the command as --app-id\.$/m },
        { answer: 'answer 1', args: ['--app-id', APP_ID, 'Ctrl+Alt+K'], status: 11, says: /^Ctrl\+Alt\+K was declined/m },
        { answer: 'answer 2', args: ['--app-id', APP_ID, 'Ctrl+Alt+K'], status: 13, says: /^the desktop's GlobalShortcuts portal failed/m },
        { args: ['--app-id', APP_ID, 'Ctrl+Alt+K'], env: { DBUS_SESSION_BUS_ADDRESS: NO_BUS, DISPLAY: undefined }, status: 14,
            says: /^hotkey-reporter cannot register Ctrl\+Alt\+K: this Wayland desktop offers no GlobalShortcuts portal/m },
    ];
    for (const each of cases) {
        if (each.answer) await bus.ok(each.answer);
        const run = startCli(each.args, { ...env, ...each.env });
        try {
            const status = await within(run.exited, `hotkey-reporter ${each.args.join(' ')}`);
            assert.strictEqual(status, each.status, `${each.args.join(' ')}: ${run.stderr}`);
            assert.match(run.stderr, each.says);
        } finally {
            run.child.kill();
        }
    }
}));

after(noHelperLeft);
