'use strict';
// The command, hotkey-reporter ACCELERATOR...: what it prints, how it ends,
// and its exit status for each failure; with real presses on Windows and Linux.
const assert = require('assert');
const childProcess = require('child_process');
const path = require('path');
const { test, after } = require('node:test');
const support = require('./support');
const { program, within, Lines, press, down, up, noHelperLeft, withHelper, onLinux } = support;
const { gone, descendants, helperBelow, deadDisplay, endOf, CLI, startCli, grab, letGo, setLayout } = support;
const { PortalBus, withPortal } = require('./portal_bus');
const { register } = require('..');
const { ERRORS } = require('../errors.js');
const { GRAMMAR } = require('../keys.js');
const { table } = require('./docs');

// node.exe starts slowly under Wine.
const START_MS = 60000;

// A command that ends by itself, run to its end: its exit status and all it wrote.
// Its standard input stays open, or its end would end it.
async function run(args, env, platform) {
    const c = startCli(args, env, platform);
    let stdout = '';
    c.child.stdout.on('data', (chunk) => (stdout += chunk));
    try {
        const status = await within(c.exited, `hotkey-reporter ${args.join(' ')}`, START_MS);
        return { status, stdout, stderr: c.stderr };
    } finally {
        c.child.kill();
    }
}

test('--help: the grammar of a key, and the exit statuses as the README lists them; --version', async () => {
    const help = await run(['--help']);
    assert.strictEqual(help.status, 0, help.stderr);
    assert.match(help.stdout, /^Usage: hotkey-reporter \[--app-id ID\] \[--release\] ACCELERATOR\.\.\./);
    assert.ok(help.stdout.includes(`\n\n${GRAMMAR}\n\n`), 'the grammar, on lines of its own');

    // Each status on its lines, "   3  BAD_KEY: what it means" and the lines under it, as a README row.
    const exit = /^Exit status:\n([^]*)$/m.exec(help.stdout);
    assert.ok(exit, '--help has no exit statuses');
    const listed = [...exit[1].matchAll(/^ {2}([ \d]\d) {2}(?:([A-Z_]+): )?(.*(?:\n {6}\S.*)*)/gm)]
        .map(([, status, code = '', when]) => [status.trim(), code, when.replace(/\n {6}/g, ' ')]);
    const documented = table('status').map(([status, code, when]) => [status, code.replace(/`/g, ''), when]);
    assert.deepStrictEqual(listed, documented);
    assert.deepStrictEqual(listed.filter(([, code]) => code).map(([status, code]) => [Number(status), code]),
        ERRORS.map(({ status, code }) => [status, code]));

    // The source tree's package.json has no version: the build writes it into the packed one.
    const version = await run(['--version']);
    assert.strictEqual(version.status, 0, version.stderr);
    assert.match(version.stdout, /^unversioned: this is the source tree/);
});

test('what it cannot start with: the status, a message on stderr, nothing on stdout', async () => {
    const cases = [
        [[], 2, /give an accelerator, e\.g\. hotkey-reporter CmdOrCtrl\+Alt\+K/],
        [['--frobnicate', 'F9'], 2, /Unknown option '--frobnicate'[^]*See hotkey-reporter --help/],
        // An app id is checked on every platform, given or from the environment, before anything starts.
        [['--app-id', 'PushToTalk', 'F9'], 2,
            /^hotkey-reporter: --app-id must be an app id, the basename of the app's \.desktop file, .*, not "PushToTalk"\.\nSee/m],
        [['--app-id', '', 'F9'], 2, /--app-id must be an app id, .*, not ""\./],
        [['--app-id'], 2, /Option '--app-id <value>' argument missing/],
        [['F9'], 2, /^hotkey-reporter: HOTKEY_REPORTER_APP_ID must be an app id, .*, not "org\.example\.1st"\./m,
            { HOTKEY_REPORTER_APP_ID: 'org.example.1st' }],
        // Every accelerator is read before any is registered.
        [['Ctrl+Alt+F10', 'Command+K'], 3, /"Command" means nothing on Windows/],
        [['Ctrl+'], 3, /nothing comes after the last "\+"/],
        [['65'], 3, /a code in a string is hexadecimal, as 0x41 for 65\.\nSee hotkey-reporter --help\.$/m],
        [['F9', 'Ctrl+Escp'], 3, /^hotkey-reporter cannot read "Ctrl\+Escp" as a key: .*did you mean "Ctrl\+Esc"\?$/m],
        // Of two it cannot read, the first given is the one named.
        [['Ctrl+Escp', 'Command+K'], 3, /^hotkey-reporter cannot read "Ctrl\+Escp"/m],
        [['Command+K', 'Ctrl+Escp'], 3, /^hotkey-reporter cannot read "Command\+K"/m],
        // Caught before anything is registered: with no helper to start, a register() would be SPAWN_FAILED.
        [['Alt+F6', 'F9', 'alt+f6'], 4, /^hotkey-reporter: "Alt\+F6" and "alt\+f6" are both Alt\+F6: give each combination once\.$/m,
            { HOTKEY_REPORTER_BINARY: path.join(__dirname, 'no such dir', 'main2.exe') }],
        // Not a platform it runs on (only process.platform is told so).
        [['F9'], 8, /^hotkey-reporter registers hotkeys on Windows \(x64, arm64, ia32\) and Linux \(x64, arm64\) only \(this is darwin\)/m,
            {}, 'darwin'],
    ];
    for (const [args, status, message, env, platform] of cases) {
        const result = await run(args, env, platform);
        assert.strictEqual(result.status, status, `${args.join(' ')}: ${result.stderr}`);
        assert.match(result.stderr, message, args.join(' '));
        assert.strictEqual(result.stdout, '', args.join(' '));
    }
});

test('a line per press, the normalised key, until its standard input ends; then the keys are free', withHelper,
    async () => {
        const c = startCli(['CmdOrCtrl+alt+k', 'Shift+F7', 'f8']);
        try {
            assert.match(await c.errors.next(START_MS), /^hotkey-reporter: Ctrl\+Alt\+K, Shift\+F7, F8 registered/);
            for (const [vk, modifiers, line] of [[75, 3, 'Ctrl+Alt+K'], [118, 4, 'Shift+F7'], [119, 0, 'F8'],
                [75, 3, 'Ctrl+Alt+K']]) {
                await press(vk, modifiers);
                assert.strictEqual(await c.lines.next(), line);
            }
            c.child.stdin.end();
            assert.strictEqual(await within(c.exited, 'its end'), 0, c.stderr);
            assert.strictEqual(await c.lines.next(), null);
        } finally {
            c.child.kill();
        }
        // It let go of them.
        for (const key of ['Ctrl+Alt+K', 'Shift+F7', 'F8']) await (await register(key)).unregister();
    });

test('a reader that goes away ends it too, with status 0', withHelper, async () => {
    const c = startCli(['Ctrl+Shift+F5']);
    try {
        await c.errors.next(START_MS);
        await press(116, 6);
        assert.strictEqual(await c.lines.next(), 'Ctrl+Shift+F5');
        c.child.stdout.destroy();
        // The next line has nowhere to go.
        await press(116, 6);
        assert.strictEqual(await within(c.exited, 'its end'), 0, c.stderr);
    } finally {
        c.child.kill();
    }
    await (await register('Ctrl+Shift+F5')).unregister();
});

test('--release: a line when the key goes down and another once it is up', withHelper, async () => {
    const c = startCli(['--release', 'Ctrl+Shift+F4', 'F3']);
    try {
        assert.match(await c.errors.next(START_MS), /^hotkey-reporter: Ctrl\+Shift\+F4, F3 registered/);
        await press(115, 6);
        assert.strictEqual(await c.lines.next(), 'Ctrl+Shift+F4 pressed');
        assert.strictEqual(await c.lines.next(), 'Ctrl+Shift+F4 released');
        // Held: the other key's lines come before its release.
        await down(114, 0);
        assert.strictEqual(await c.lines.next(), 'F3 pressed');
        await press(115, 6);
        assert.strictEqual(await c.lines.next(), 'Ctrl+Shift+F4 pressed');
        assert.strictEqual(await c.lines.next(), 'Ctrl+Shift+F4 released');
        await up(114, 0);
        assert.strictEqual(await c.lines.next(), 'F3 released');
        c.child.stdin.end();
        assert.strictEqual(await within(c.exited, 'its end'), 0, c.stderr);
    } finally {
        await up(114, 0);
        c.child.kill();
    }
});

test('a failed registration: its message on stderr, its exit status, and no hotkey kept', withHelper, async () => {
    const held = await register('Ctrl+Alt+T');
    const alsoHeld = await register('Ctrl+Alt+U');
    const missing = path.join(__dirname, 'no such dir', 'main2.exe');
    const standIn = { HOTKEY_REPORTER_BINARY: program('HOTKEY_TEST_STAND_IN') };
    // Each platform says TAKEN in its words; the stand-in's "-2" is its SETUP_FAILED or NO_DISPLAY.
    const linux = process.platform === 'linux';
    const taken = (key) => new RegExp(`^${key.replace(/\+/g, '\\+')} is taken: ${linux ? 'X said BadAccess' : 'another program holds it'}`, 'm');
    // The stand-in's answer is picked by the key code it is given: see stand_in.cpp.
    const cases = [
        [['Ctrl+Alt+Y', 'ctrl+alt+t'], {}, 4, taken('Ctrl+Alt+T')],
        [['Ctrl+Alt+Y'], { HOTKEY_REPORTER_BINARY: missing }, 7, /could not start its helper/],
        linux ? [['0x01'], standIn, 10, /found no X display/] : [['0x01'], standIn, 5, /could not register its window class/],
        [['0x03'], standIn, 6, /no answer within 5000 ms/],
        [['0x07', '0x05'], standIn, 1,
            /^hotkey-reporter: the helper ended while its hotkeys were registered \(exit status 3\), so they are gone\.$/m],
        // Of two that fail, the first given is the one named.
        [['Ctrl+Alt+Y', 'ctrl+alt+t', 'Ctrl+Alt+U'], {}, 4, taken('Ctrl+Alt+T')],
        [['Ctrl+Alt+U', 'Ctrl+Alt+T'], {}, 4, taken('Ctrl+Alt+U')],
        // Linux's own: a key the layout lacks, and no X display.
        ...(linux ? [
            [['Ctrl+Alt+Y', 'F13'], {}, 9, /^F13 cannot be registered: the current keyboard layout has no key for it/m],
            [['Ctrl+Alt+Y'], { DISPLAY: undefined }, 10, /^hotkey-reporter found no X display to register Ctrl\+Alt\+Y on: DISPLAY is not set\./m],
            [['Ctrl+Alt+Y'], { DISPLAY: deadDisplay() }, 10, new RegExp(`: nothing answers at ${deadDisplay()}\\.`)],
        ] : []),
    ];
    try {
        for (const [args, env, status, message] of cases) {
            const result = await run(args, env);
            assert.strictEqual(result.status, status, `${args.join(' ')}: ${result.stderr}`);
            assert.match(result.stderr, message, args.join(' '));
        }
    } finally {
        await held.unregister();
        await alsoHeld.unregister();
    }
    // What it had registered before a failure, it let go of.
    await (await register('Ctrl+Alt+Y')).unregister();
});

test('on stderr, a hotkey lost and regained as the keyboard layout changes, by its code; standard output has the ' +
    'presses alone', onLinux, async () => {
    const c = startCli(['Ctrl+Y', 'F2']);
    try {
        assert.strictEqual(await c.errors.next(START_MS),
            'hotkey-reporter: Ctrl+Y, F2 registered; Ctrl+C or the end of standard input stops it.');
        // Russian alone has no y; under the German layout Y is the key that types z here, which the presser holds.
        const steps = [
            [() => setLayout('ru'), 'Ctrl+Y no longer fires: the new keyboard layout has no key for it, or none for one ' +
                'of its modifiers (error 256). It fires again once a layout has it.'],
            [() => setLayout('us'), 'hotkey-reporter: Ctrl+Y fires again.'],
            [async () => {
                await grab(0x5a, 2);
                await setLayout('de');
            }, 'Ctrl+Y no longer fires: on the new keyboard layout its combination is held by another X client ' +
                '(error 10). It fires again once a layout gives it back.'],
            [async () => {
                await letGo();
                await setLayout('us');
            }, 'hotkey-reporter: Ctrl+Y fires again.'],
        ];
        for (const [step, line] of steps) {
            await step();
            assert.strictEqual(await c.errors.next(), line);
        }
        await press(0x59, 2);
        assert.strictEqual(await c.lines.next(), 'Ctrl+Y');
        c.child.stdin.end();
        assert.strictEqual(await within(c.exited, 'its end'), 0, c.stderr);
        assert.strictEqual(await c.lines.next(), null);
        assert.strictEqual(await c.errors.next(), null, 'nothing more on stderr');
    } finally {
        await letGo();
        await setLayout('us');
        c.child.kill();
    }
});

test('on stderr under Wayland, the shortcut the desktop bound and its changes; status 15 when the desktop closed ' +
    'its session', withPortal, async () => {
    const bus = await PortalBus.start();
    const c = startCli(['Ctrl+Alt+P', 'F9'], {
        DBUS_SESSION_BUS_ADDRESS: bus.address, WAYLAND_DISPLAY: 'wayland-test', XDG_SESSION_TYPE: undefined,
        MAIN2_BACKEND: undefined, HOTKEY_REPORTER_APP_ID: 'org.example.PushToTalk',
    });
    try {
        assert.match(await c.errors.next(START_MS), /^hotkey-reporter: Ctrl\+Alt\+P, F9 registered;/);
        // The stand-in describes a shortcut by its preferred trigger, as the helper sent it.
        assert.strictEqual(await c.errors.next(), 'hotkey-reporter: Ctrl+Alt+P is bound to "CTRL+ALT+p" on the desktop.');
        assert.strictEqual(await c.errors.next(), 'hotkey-reporter: F9 is bound to "F9" on the desktop.');
        const session = (await bus.sessions()).at(-1).handle;
        await bus.ok(`describe ${session} CTRL+ALT+p Drücke F9`);
        assert.strictEqual(await c.errors.next(), 'hotkey-reporter: Ctrl+Alt+P is bound to "Drücke F9" on the desktop.');
        // The same again is no change.
        await bus.ok(`describe ${session} CTRL+ALT+p Drücke F9`);
        await bus.ok(`describe ${session} CTRL+ALT+p Strg+Alt+P`);
        assert.strictEqual(await c.errors.next(), 'hotkey-reporter: Ctrl+Alt+P is bound to "Strg+Alt+P" on the desktop.');
        await bus.ok(`close ${session}`);
        assert.strictEqual(await within(c.exited, 'its end'), 15, c.stderr);
        assert.strictEqual(await c.errors.next(), 'Ctrl+Alt+P no longer fires: the desktop closed the portal session that ' +
            'held it (error 5). Unregister it and register it again to ask the desktop anew.');
        assert.strictEqual(await c.errors.next(), null, 'nothing more on stderr');
        // Standard output has the presses alone.
        assert.strictEqual(await c.lines.next(), null);
    } finally {
        c.child.kill();
        await bus.close();
    }
});

test("a script's background job: hotkey-reporter F11 & ends at once, its input /dev/null; the README's way keeps it " +
    'until the script lets go', onLinux, async () => {
    const bash = (script) => childProcess.spawn('bash', ['-c', `hotkey-reporter() { "${process.execPath}" "${CLI}" "$@"; }\n${script}`],
        { stdio: ['pipe', 'pipe', 'pipe'] });
    const background = bash('hotkey-reporter F11 & wait $!; echo "status $?"');
    const said = new Lines(background.stdout, 'the script');
    assert.strictEqual(await said.next(START_MS), 'status 0');
    await endOf(background, 'the script');

    // The README's way, in bash: an input that the script holds.
    const held = bash('exec 3> >(hotkey-reporter Ctrl+F11 | while read -r key; do echo "pressed $key"; done)\n' +
        'read -r line; exec 3>&-; wait $!; echo "let go"');
    const lines = new Lines(held.stdout, 'the script');
    const errors = new Lines(held.stderr, 'its stderr');
    try {
        assert.match(await errors.next(START_MS), /^hotkey-reporter: Ctrl\+F11 registered/);
        await press(122, 2);
        assert.strictEqual(await lines.next(), 'pressed Ctrl+F11');
        held.stdin.write('done\n');
        assert.strictEqual(await lines.next(), 'let go');
        assert.deepStrictEqual(await endOf(held, 'the script'), [0, null]);
    } finally {
        held.kill();
    }
    await (await register('Ctrl+F11')).unregister();
});

// The command in a process group of its own, registered and pressed once:
// its helper, found below it, in a group of its own too.
async function startedInGroup(key, vk, modifiers) {
    const c = startCli(['--release', key], {}, null, true);
    assert.match(await c.errors.next(), new RegExp(`^hotkey-reporter: ${key.replace(/\+/g, '\\+')} registered`));
    const helper = await helperBelow(c.child.pid, 'the command');
    assert.strictEqual(helper.pgid, helper.pid, "the helper is in the command's process group");
    await press(vk, modifiers);
    assert.deepStrictEqual([await c.lines.next(), await c.lines.next()], [`${key} pressed`, `${key} released`]);
    return { c, helper };
}

test("Ctrl+C and a terminal's hang-up, to its process group: status 0, the helper gone, the key free", onLinux,
    async () => {
        for (const signal of ['SIGINT', 'SIGHUP']) {
            const { c, helper } = await startedInGroup('Ctrl+Shift+F6', 117, 6);
            try {
                process.kill(-c.child.pid, signal);
                assert.strictEqual(await within(c.exited, `${signal}: its end`), 0, `${signal}: ${c.stderr}`);
                await gone(helper.pid, `${signal}: the helper`);
            } finally {
                c.child.kill('SIGKILL');
            }
            await (await register('Ctrl+Shift+F6')).unregister();
        }
    });

test('its terminal closed: the command and its helper go, and the key is free', { ...onLinux, timeout: 120000 },
    async () => {
        // script(1) runs it on a terminal of its own, the command the leader of its session; killing
        // script closes the terminal's other end, as a terminal window closing does.
        const command = `exec ${[process.execPath, CLI, '--release', 'Ctrl+Shift+F7'].map((word) => `'${word}'`).join(' ')}`;
        const terminal = childProcess.spawn('script', ['-q', '-f', '-e', '-c', command, '/dev/null'],
            { stdio: ['pipe', 'pipe', 'ignore'], detached: true });
        try {
            const output = new Lines(terminal.stdout, 'the terminal');
            assert.match(await output.next(), /^hotkey-reporter: Ctrl\+Shift\+F7 registered/);
            const helper = await helperBelow(terminal.pid, 'the command on the terminal');
            const cli = descendants(terminal.pid).find((each) => each.pid === helper.ppid);
            await press(118, 6);
            assert.strictEqual(await output.next(), 'Ctrl+Shift+F7 pressed');
            terminal.kill('SIGKILL');
            await gone(cli.pid, 'the command');
            await gone(helper.pid, 'the helper');
        } finally {
            terminal.kill('SIGKILL');
        }
        await (await register('Ctrl+Shift+F7')).unregister();
    });

after(noHelperLeft);
