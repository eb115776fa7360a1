'use strict';
// Failed registrations, and where the package looks for its helper.
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test, after } = require('node:test');
const childProcess = require('child_process');
const { spawned, program, ended, nextExit, noHelperLeft, withHelper, onLinux, withEnvs, within, Lines } = require('./support');
const { register, configureShortcuts, HotkeyError } = require('..');
const { ERRORS } = require('../errors.js');
const { table } = require('./docs');

// A scratch folder whose path has a blank and a non-ASCII letter, as users' do.
function scratch(t) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'hotkey reporter ü-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}

test("every error code, with its exit status and meaning, is the README's and index.d.ts's, and no other", () => {
    const codes = ERRORS.map(({ code }) => code).sort();
    assert.deepStrictEqual(table('code').map(([code]) => code.replace(/`/g, '')).sort(), codes,
        "the README's table of error codes");
    // The command's statuses for them, each with its meaning word for word.
    const statuses = table('status').filter(([, code]) => code)
        .map(([status, code, when]) => ({ code: code.replace(/`/g, ''), status: Number(status), meaning: when }));
    assert.deepStrictEqual(statuses, ERRORS, "the README's table of exit statuses");
    const types = fs.readFileSync(path.join(__dirname, '..', 'index.d.ts'), 'utf8');
    const union = /export type HotkeyErrorCode =([^;]*);/.exec(types);
    assert.ok(union, 'index.d.ts has no HotkeyErrorCode');
    assert.deepStrictEqual([...union[1].matchAll(/'([A-Z_]+)'/g)].map(([, code]) => code).sort(), codes, 'index.d.ts');
});

// What else keeps a program from starting, as each platform's message names it.
const BLOCKED = { win32: /or security software removed or blocked it/, linux: /execute bit was lost \(chmod 755 it\)/ };

test('a program that is missing, or on Linux not runnable, is SPAWN_FAILED, naming it and the likely cause', withHelper,
    async (t) => {
        const dir = scratch(t);
        const cases = [{ file: path.join(dir, 'app.asar.unpacked', 'main2.exe'), cause: 'ENOENT' }];
        if (process.platform === 'linux') {
            // The real program without its run bits, as an unpacker that drops them leaves it.
            const unrunnable = path.join(dir, 'main2');
            fs.copyFileSync(program('HOTKEY_REPORTER_BINARY'), unrunnable);
            fs.chmodSync(unrunnable, 0o644);
            cases.push({ file: unrunnable, cause: 'EACCES' });
        }
        for (const { file, cause } of cases) {
            await assert.rejects(register('F9', null, { binaryPath: file }), (err) => {
                assert.ok(err instanceof HotkeyError);
                assert.strictEqual(err.code, 'SPAWN_FAILED');
                assert.strictEqual(err.path, file);
                assert.strictEqual(err.cause && err.cause.code, cause);
                assert.ok(err.message.includes(`${JSON.stringify(file)} (${cause})`), err.message);
                assert.match(err.message, /asarUnpack/);
                assert.match(err.message, BLOCKED[process.platform]);
                return true;
            });
        }
    });

test('helpers that fail before they answer: the code, the exit status, and the helper gone first', withHelper,
    async () => {
        // The stand-in's answer is picked by the key code it is given: see stand_in.cpp. Its "-2" is a
        // refused window class on Windows, and no X display on Linux.
        const [name, since] = { win32: ['main2\\.exe', '3\\.0'], linux: ['main2', '3\\.2'] }[process.platform];
        const cases = [
            process.platform === 'win32'
                ? { vk: 1, what: 'writes -2', code: 'SETUP_FAILED', exitCode: 1, message: /could not register its window class/ }
                : { vk: 1, what: 'writes -2', code: 'NO_DISPLAY', exitCode: undefined, message: /found no X display/ },
            // On Linux the cause its standard error names, read after the "-2" as two pipes may be (the real
            // helper's own cause is the test after this one).
            ...(process.platform === 'linux' ? [{
                vk: 14, what: 'writes -2 and why', code: 'NO_DISPLAY', exitCode: undefined,
                message: /^hotkey-reporter found no X display to register Ctrl\+0x0E on: the X server at :143 refused the connection: Authorization required\. The display is there but would not let the helper in: give the app the desktop session's XAUTHORITY/,
            }] : []),
            { vk: 2, what: 'ends without a line', code: 'SETUP_FAILED', exitCode: 1, message: /without an answer \(exit status 1\)/ },
            { vk: 3, what: 'hangs', code: 'TIMEOUT', exitCode: undefined, message: /no answer within 1500 ms, so it was ended/ },
            {
                vk: 6, what: 'speaks 2.x', code: 'SETUP_FAILED', exitCode: null,
                message: new RegExp(`wrote "0", which ${name} --serve never writes, so it was ended: .*${since} or later`),
            },
            {
                vk: 9, what: 'calls the add invalid', code: 'SETUP_FAILED', exitCode: null,
                message: new RegExp(`answered invalid to "add 1 9 2", which ${name} --serve of hotkey-reporter ${since} or ` +
                    'later takes, so it was ended'),
            },
        ];
        for (const c of cases) {
            const before = spawned.length;
            const started = Date.now();
            const err = await register(c.vk, null, { binaryPath: program('HOTKEY_TEST_STAND_IN'), timeoutMs: 1500 })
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

// Linux: an Xvfb that lets in only the clients with its cookie, on a display of its own; ended after the test.
async function cookieServer(t) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cookies-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    // One MIT-MAGIC-COOKIE-1 for any display (family 0xFFFF, no address, no number).
    const name = Buffer.from('MIT-MAGIC-COOKIE-1');
    const cookies = path.join(dir, 'cookies');
    fs.writeFileSync(cookies, Buffer.concat([Buffer.from([0xff, 0xff, 0, 0, 0, 0, 0, name.length]), name,
        Buffer.from([0, 16]), Buffer.alloc(16, 0x5a)]));
    // It writes its display number on descriptor 3 once it takes clients.
    const server = childProcess.spawn('Xvfb', ['-displayfd', '3', '-auth', cookies, '-nolisten', 'tcp'],
        { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    t.after(() => {
        server.kill();
        return within(new Promise((resolve) => (server.exitCode !== null ? resolve() : server.once('exit', resolve))),
            'the cookie Xvfb ending');
    });
    const number = await new Lines(server.stdio[3], 'Xvfb').next();
    assert.match(number || '', /^\d+$/, 'the display number Xvfb chose');
    return `:${number}`;
}

test("no X display, the X server there refusing the helper: NO_DISPLAY at once, naming X's reason and the fix",
    onLinux, async (t) => {
        const display = await cookieServer(t);
        // Not the server's cookie: X refuses the helper, as it refuses an app started outside the desktop session.
        const err = await withEnvs({ DISPLAY: display, XAUTHORITY: path.join(os.tmpdir(), 'no such dir', 'cookies') },
            () => within(register('Ctrl+F6', null, { timeoutMs: 60000 }).then(() => assert.fail('registered'), (e) => e),
                'NO_DISPLAY'));
        assert.ok(err instanceof HotkeyError, `${err}`);
        assert.strictEqual(err.code, 'NO_DISPLAY', err.message);
        assert.strictEqual(err.message, 'hotkey-reporter found no X display to register Ctrl+F6 on: the X server at ' +
            `${display} refused the connection: Authorization required, but no authorization protocol specified. The ` +
            "display is there but would not let the helper in: give the app the desktop session's XAUTHORITY (the " +
            'file with its X cookie) along with its DISPLAY, or run the app in that session.');
        assert.ok(ended(spawned.at(-1)), 'the helper must have ended before the promise rejected');
    });

test("a helper that fails with hotkeys live: each of them gets 'exit', the next register() a new helper", withHelper,
    async () => {
        const options = { binaryPath: program('HOTKEY_TEST_STAND_IN'), timeoutMs: 1500 };
        const cases = [
            // No answer to one register(): the helper is ended, and the hotkeys it held with it.
            { vk: 3, what: 'hangs', rejects: 'TIMEOUT', exit: [null, 'SIGTERM'] },
            // It answers, then goes.
            { vk: 5, what: 'ends with 3', rejects: null, exit: [3, null] },
        ];
        for (const c of cases) {
            const live = await register(7, null, options);
            const exit = nextExit(live);
            const second = register(c.vk, null, options);
            if (c.rejects) await assert.rejects(second, { code: c.rejects }, c.what);
            else assert.deepStrictEqual(await nextExit(await second), c.exit, c.what);
            assert.deepStrictEqual(await exit, c.exit, c.what);
            assert.strictEqual(live.active, false, c.what);
            const before = spawned.length;
            await (await register(7, null, options)).unregister();
            assert.strictEqual(spawned.length, before + 1, `${c.what}: a new helper`);
        }
    });

test('configureShortcuts() through a helper older than configure, which answers invalid: NOT_CONFIGURABLE, naming ' +
    'it; its hotkeys go on', withHelper, async () => {
    const options = { binaryPath: program('HOTKEY_TEST_STAND_IN'), timeoutMs: 1500 };
    const live = await register(7, null, options);
    await assert.rejects(configureShortcuts(options), (err) => err instanceof HotkeyError &&
        err.code === 'NOT_CONFIGURABLE' && err.message.startsWith(`configureShortcuts(): the helper ${options.binaryPath} ` +
        "is older than hotkey-reporter 3.4's and cannot ask the desktop for its settings."));
    assert.strictEqual(live.active, true);
    assert.ok(!ended(spawned.at(-1)), 'the helper was ended');
    await live.unregister();
});

// The package's modules as they sit in an app, to see which exe it tries to start.
function installAt(root, where) {
    const dir = path.join(root, ...where.split('/'));
    fs.mkdirSync(dir, { recursive: true });
    const { files } = require('../package.json');
    for (const file of files.filter((name) => name.endsWith('.js')))
        fs.copyFileSync(path.join(__dirname, '..', file), path.join(dir, file));
    return dir;
}

// The program the package carries for this platform, in a folder named as Node names it.
const BUNDLED = { win32: 'bin/win32-x64/main2.exe', linux: `bin/linux-${process.arch}/main2` }[process.platform];

test('the program it starts: bin/<platform>-<arch>, app.asar rewritten, HOTKEY_REPORTER_BINARY, binaryPath', withHelper,
    async (t) => {
        const root = scratch(t);
        const name = path.basename(BUNDLED);
        const env = path.join(root, 'from env', name);
        const given = path.join(root, 'given', name);
        const asar = 'resources/app.asar/node_modules/hotkey-reporter';
        const unpacked = `resources/app.asar.unpacked/node_modules/hotkey-reporter/${BUNDLED}`;
        const cases = [
            // An Electron app: the package inside app.asar, its program unpacked beside it.
            { where: asar, tries: unpacked },
            // Only a folder named exactly app.asar is the archive.
            { where: 'my app.asar.d/node_modules/hotkey-reporter', tries: `my app.asar.d/node_modules/hotkey-reporter/${BUNDLED}` },
            { where: 'resources/app.asar.unpacked/node_modules/hotkey-reporter', tries: unpacked },
            // The environment overrides the default, but not an explicit binaryPath.
            { where: asar, env, tries: env },
            { where: asar, env: '', tries: unpacked },
            { where: asar, env, binaryPath: given, tries: given },
            { where: asar, binaryPath: given, tries: given },
        ];
        const helper = program('HOTKEY_REPORTER_BINARY');
        t.after(() => {
            process.env.HOTKEY_REPORTER_BINARY = helper;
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

        // And with the program unpacked where it looks, it registers.
        delete process.env.HOTKEY_REPORTER_BINARY;
        const there = path.join(root, ...unpacked.split('/'));
        fs.mkdirSync(path.dirname(there), { recursive: true });
        fs.copyFileSync(helper, there);
        fs.chmodSync(there, 0o755);
        const installed = require(installAt(root, asar));
        const hotkey = await installed.register('F9');
        assert.strictEqual(hotkey.active, true);
        // Once it resolves the helper has gone, and its program can be removed.
        await installed.unregisterAll();
    });

after(noHelperLeft);
