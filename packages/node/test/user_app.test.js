'use strict';
// As a user would: the packed package, installed offline into a scratch app
// (user_app.sh), that app being the package README's usage sample, and the
// package's command run from where npm installed it.
//   HOTKEY_TEST_USER_APP  the app's folder; its path has a blank and a non-ASCII letter
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { test, after } = require('node:test');
const { program, Lines, within, press, noHelperLeft, withHelper, onLinux, gone, helperBelow } = require('./support');
const { register } = require('..');

test('an app that only follows the package README gets its press, and ends', withHelper, async () => {
    const dir = program('HOTKEY_TEST_USER_APP');
    assert.match(dir, / /);
    assert.match(dir, /[^\x00-\x7f]/);
    assert.ok(fs.existsSync(path.join(dir, 'node_modules', 'hotkey-reporter', 'package.json')), `${dir}: not installed`);

    // The program it carries for this platform, not the build's.
    const env = { ...process.env };
    delete env.HOTKEY_REPORTER_BINARY;
    const app = childProcess.spawn(process.execPath, ['app.js'], { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true });
    let errors = '';
    app.stderr.on('data', (chunk) => (errors += chunk));
    const exited = new Promise((resolve) => app.on('exit', resolve));
    const lines = new Lines(app.stdout, 'the app');
    try {
        // node.exe starts slowly under Wine.
        assert.strictEqual(await lines.next(60000), 'Ctrl+Alt+K is registered: press it', errors);
        await press(75, 3);
        assert.strictEqual(await lines.next(), 'Ctrl+Alt+K pressed', errors);
        // Its one press unregistered the key, and with no helper left Node ends.
        assert.strictEqual(await within(exited, "the app's end"), 0, errors);
        assert.strictEqual(await lines.next(), null);
    } finally {
        app.kill();
    }
    // It left the key free.
    await (await register('CmdOrCtrl+Alt+K')).unregister();
});

test('the installed command, as npx runs it: its version, and a line per press', withHelper, async () => {
    const dir = program('HOTKEY_TEST_USER_APP');
    const installed = path.join(dir, 'node_modules', 'hotkey-reporter');
    const manifest = JSON.parse(fs.readFileSync(path.join(installed, 'package.json'), 'utf8'));
    // npm's Windows shim starts the bin with node, as this does.
    const command = path.join(installed, manifest.bin['hotkey-reporter']);
    const env = { ...process.env };
    delete env.HOTKEY_REPORTER_BINARY;
    const start = (args) => {
        const child = childProcess.spawn(process.execPath, [command, ...args],
            { cwd: dir, env, stdio: ['pipe', 'pipe', 'pipe'], windowsHide: true });
        return { child, lines: new Lines(child.stdout, 'the command'), errors: new Lines(child.stderr, 'its stderr'),
            exited: new Promise((resolve) => child.on('close', resolve)) };
    };

    const version = start(['--version']);
    assert.match(manifest.version, /^\d+\.\d+\.\d+/, 'the packed package has a version');
    assert.strictEqual(await version.lines.next(60000), manifest.version);
    assert.strictEqual(await within(version.exited, 'its end'), 0);

    const run = start(['Ctrl+Shift+F3']);
    try {
        assert.match(await run.errors.next(60000), /Ctrl\+Shift\+F3 registered/);
        await press(114, 6);
        assert.strictEqual(await run.lines.next(), 'Ctrl+Shift+F3');
        run.child.stdin.end();
        assert.strictEqual(await within(run.exited, 'its end'), 0);
    } finally {
        run.child.kill();
    }
    await (await register('Ctrl+Shift+F3')).unregister();
});

test('npx hotkey-reporter CmdOrCtrl+Alt+K --release, as typed in a terminal, and Ctrl+C: status 0, its helper gone',
    onLinux, async () => {
        const dir = program('HOTKEY_TEST_USER_APP');
        const env = { ...process.env };
        delete env.HOTKEY_REPORTER_BINARY;
        // A process group of its own, as a terminal starts a command; npx is beside this Node.js.
        const npx = childProcess.spawn(path.join(path.dirname(process.execPath), 'npx'),
            ['--offline', '--no-install', 'hotkey-reporter', 'CmdOrCtrl+Alt+K', '--release'],
            { cwd: dir, env, stdio: ['pipe', 'pipe', 'pipe'], detached: true });
        const lines = new Lines(npx.stdout, 'npx hotkey-reporter');
        const errors = new Lines(npx.stderr, 'its stderr');
        const exited = new Promise((resolve) => npx.on('close', (code, signal) => resolve([code, signal])));
        try {
            assert.match(await errors.next(), /^hotkey-reporter: Ctrl\+Alt\+K registered/);
            const helper = await helperBelow(npx.pid, 'npx hotkey-reporter');
            await press(75, 3);
            assert.deepStrictEqual([await lines.next(), await lines.next()], ['Ctrl+Alt+K pressed', 'Ctrl+Alt+K released']);
            // Ctrl+C: SIGINT to the terminal's process group, npm, its shell and the command alike. The
            // command ends with 0 (cli.test.js); npm ends as the shell it ran it in did: where /bin/sh is
            // dash, which the SIGINT ends while it waits, npm passes SIGINT on, as for any command.
            process.kill(-npx.pid, 'SIGINT');
            const [code, signal] = await within(exited, 'its end');
            assert.ok((code === 0 && signal === null) || (code === null && signal === 'SIGINT'), `npx ended with ${code} ${signal}`);
            await gone(helper.pid, 'the helper');
            assert.strictEqual(await errors.next(), null, 'npx or the command said more');
        } finally {
            npx.kill('SIGKILL');
        }
        await (await register('CmdOrCtrl+Alt+K')).unregister();
    });

after(noHelperLeft);
