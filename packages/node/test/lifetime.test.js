'use strict';
// Helpers end with their hotkeys, and with the Node process that started them.
const assert = require('assert');
const childProcess = require('child_process');
const path = require('path');
const { test, after } = require('node:test');
const { Lines, within, running, gone, noHelperLeft, windowsOnly } = require('./support');
const { register, unregisterAll } = require('..');

test('50 register/unregister cycles leave no helper and the key free', windowsOnly, async () => {
    for (let i = 0; i < 50; i++) {
        const hotkey = await register('W');
        await hotkey.unregister();
        assert.strictEqual(running(hotkey.pid), false, `cycle ${i}: helper ${hotkey.pid} still runs`);
    }
    await (await register('W')).unregister();
});

test('unregisterAll ends every helper this process started', windowsOnly, async () => {
    const hotkeys = await Promise.all(['X', 'Y', 'F12'].map((key) => register(key)));
    const exits = hotkeys.map((hotkey) => new Promise((resolve) => hotkey.once('exit', resolve)));
    await unregisterAll();
    for (const hotkey of hotkeys) {
        assert.strictEqual(hotkey.active, false, hotkey.key);
        assert.strictEqual(running(hotkey.pid), false, `${hotkey.key}: the helper still runs`);
    }
    await within(Promise.all(exits), "every 'exit'");
    await within(unregisterAll(), 'unregisterAll() with nothing left');
});

// A Node app that registers a key and reports its helper's pid, then ends as told.
const APP = `
const { register } = require(process.argv[1]);
register('V').then((hotkey) => {
    process.stdout.write(hotkey.pid + '\\n', () => {
        const how = process.argv[2];
        if (how === 'exit') process.exit(3);
        if (how === 'throw') throw new Error('an uncaught exception');
        // 'killed': waits for its end, holding the key.
    });
}, (err) => { console.error(err); process.exit(9); });
`;

test('a Node process that exits without unregistering leaves no helper and the key free', windowsOnly, async () => {
    const cases = [
        { how: 'exit', what: 'process.exit()', code: 3 },
        { how: 'throw', what: 'an uncaught exception', code: 1 },
        // TerminateProcess from outside runs none of its code: Node's job object ends the helper.
        { how: 'killed', what: 'terminated from outside', code: null },
    ];
    for (const c of cases) {
        const app = childProcess.spawn(process.execPath, ['-e', APP, path.join(__dirname, '..'), c.how],
            { stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true });
        let errors = '';
        app.stderr.on('data', (chunk) => (errors += chunk));
        const exited = new Promise((resolve) => app.on('exit', (code) => resolve(code)));
        // node.exe starts slowly under Wine.
        const line = await new Lines(app.stdout, `the app (${c.what})`).next(60000);
        const pid = Number(line);
        assert.ok(pid > 0, `${c.what}: the app said ${JSON.stringify(line)}: ${errors}`);
        if (c.how === 'killed') app.kill();
        const code = await within(exited, `${c.what}: the app's end`);
        if (c.code !== null) assert.strictEqual(code, c.code, `${c.what}: ${errors}`);
        await gone(pid, `${c.what}: the helper`);
        const again = await register('V');
        await again.unregister();
    }
});

after(noHelperLeft);
