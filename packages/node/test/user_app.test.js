'use strict';
// As a user would: the packed package, installed offline into a scratch app
// (user_app.sh), and that app being the package README's usage sample.
//   HOTKEY_TEST_USER_APP  the app's folder; its path has a blank and a non-ASCII letter
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { test, after } = require('node:test');
const { program, Lines, within, press, noHelperLeft, windowsOnly } = require('./support');
const { register } = require('..');

test("an app that only follows the package README gets its press, and ends", windowsOnly, async () => {
    const dir = program('HOTKEY_TEST_USER_APP');
    assert.match(dir, / /);
    assert.match(dir, /[^\x00-\x7f]/);
    assert.ok(fs.existsSync(path.join(dir, 'node_modules', 'hotkey-reporter', 'bin', 'main2.exe')), `${dir}: not installed`);

    // Its own bundled exe, not the build's.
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

after(noHelperLeft);
