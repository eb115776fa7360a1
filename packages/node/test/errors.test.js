'use strict';
// Failed registrations, and where the package looks for its helper.
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test, after } = require('node:test');
const { spawned, program, ended, noHelperLeft, windowsOnly } = require('./support');
const { register, HotkeyError } = require('..');

// A scratch folder whose path has a blank and a non-ASCII letter, as users' do.
function scratch(t) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hotkey reporter ü-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}

test('a missing exe is SPAWN_FAILED, naming the path and what usually causes it', windowsOnly, async (t) => {
    const missing = path.join(scratch(t), 'app.asar.unpacked', 'main2.exe');
    await assert.rejects(register('F9', null, { binaryPath: missing }), (err) => {
        assert.ok(err instanceof HotkeyError);
        assert.strictEqual(err.code, 'SPAWN_FAILED');
        assert.strictEqual(err.path, missing);
        assert.strictEqual(err.cause && err.cause.code, 'ENOENT');
        assert.ok(err.message.includes(JSON.stringify(missing)), err.message);
        assert.match(err.message, /asarUnpack/);
        assert.match(err.message, /security software/);
        return true;
    });
});

test('helpers that fail to set up: the code, the exit status, and the helper ended first', windowsOnly, async () => {
    // The stand-in's mode is the key code it is given: see stand_in_helper.cpp.
    const cases = [
        { mode: 1, what: 'writes -2', code: 'SETUP_FAILED', exitCode: 1, message: /window class/ },
        { mode: 2, what: 'ends without a line', code: 'SETUP_FAILED', exitCode: 1, message: /without an answer \(exit status 1\)/ },
        { mode: 3, what: 'hangs', code: 'TIMEOUT', exitCode: undefined, message: /no answer within 1500 ms/ },
    ];
    for (const c of cases) {
        const before = spawned.length;
        const started = Date.now();
        const err = await register(c.mode, null, { binaryPath: program('HOTKEY_TEST_STAND_IN'), timeoutMs: 1500 })
            .then(() => assert.fail(`${c.what}: registered`), (e) => e);
        assert.ok(err instanceof HotkeyError, `${c.what}: ${err}`);
        assert.strictEqual(err.code, c.code, c.what);
        assert.strictEqual(err.exitCode, c.exitCode, `${c.what}: exitCode`);
        assert.match(err.message, c.message, c.what);
        assert.ok(ended(spawned[before]), `${c.what}: the helper must have ended before the promise rejected`);
        // Only the hung one waits out its deadline.
        if (c.code === 'TIMEOUT') assert.ok(Date.now() - started >= 1500, `${c.what}: rejected before the deadline`);
    }
});

// The package as it sits in an app, to see which exe it tries to start.
function installAt(root, where) {
    const dir = path.join(root, ...where.split('/'));
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(path.join(__dirname, '..', 'index.js'), path.join(dir, 'index.js'));
    return dir;
}

test('the exe it starts: app.asar rewritten, HOTKEY_REPORTER_BINARY, binaryPath', windowsOnly, async (t) => {
    const root = scratch(t);
    const env = path.join(root, 'from env', 'main2.exe');
    const given = path.join(root, 'given', 'main2.exe');
    const asar = 'resources/app.asar/node_modules/hotkey-reporter';
    const cases = [
        // An Electron app: the package inside app.asar, its exe unpacked beside it.
        { where: asar, tries: 'resources/app.asar.unpacked/node_modules/hotkey-reporter/bin/main2.exe' },
        // Only a folder named exactly app.asar is the archive.
        { where: 'my app.asar.d/node_modules/hotkey-reporter', tries: 'my app.asar.d/node_modules/hotkey-reporter/bin/main2.exe' },
        { where: 'resources/app.asar.unpacked/node_modules/hotkey-reporter', tries: 'resources/app.asar.unpacked/node_modules/hotkey-reporter/bin/main2.exe' },
        // The environment overrides the default, but not an explicit binaryPath.
        { where: asar, env, tries: env },
        { where: asar, env: '', tries: 'resources/app.asar.unpacked/node_modules/hotkey-reporter/bin/main2.exe' },
        { where: asar, env, binaryPath: given, tries: given },
        { where: asar, binaryPath: given, tries: given },
    ];
    const exe = program('HOTKEY_REPORTER_BINARY');
    t.after(() => {
        process.env.HOTKEY_REPORTER_BINARY = exe;
    });
    for (const c of cases) {
        const what = JSON.stringify({ ...c, env: c.env && 'set' });
        const { register: registerThere } = require(installAt(root, c.where));
        if (c.env === undefined) delete process.env.HOTKEY_REPORTER_BINARY;
        else process.env.HOTKEY_REPORTER_BINARY = c.env;
        const err = await registerThere('F9', null, c.binaryPath ? { binaryPath: c.binaryPath } : undefined)
            .then(() => assert.fail(`${what}: registered`), (e) => e);
        assert.strictEqual(err.code, 'SPAWN_FAILED', `${what}: ${err.message}`);
        assert.strictEqual(err.path, path.isAbsolute(c.tries) ? c.tries : path.join(root, ...c.tries.split('/')), what);
    }

    // And with the exe unpacked where it looks, it registers.
    delete process.env.HOTKEY_REPORTER_BINARY;
    const unpacked = path.join(root, 'resources', 'app.asar.unpacked', 'node_modules', 'hotkey-reporter', 'bin');
    fs.mkdirSync(unpacked, { recursive: true });
    fs.copyFileSync(exe, path.join(unpacked, 'main2.exe'));
    const hotkey = await require(installAt(root, asar)).register('F9');
    await hotkey.unregister();
});

after(noHelperLeft);
