'use strict';
// Keys and platforms: what register() accepts before it starts anything.
// Runs in any Node.js; no helper is started.
const assert = require('assert');
const os = require('os');
const path = require('path');
const { test } = require('node:test');
const { register, keyCode, HotkeyError } = require('..');

test('key names and codes give the virtual-key codes Windows documents', () => {
    const cases = [
        ['A', 65], ['z', 90], ['0', 48], ['9', 57], ['F1', 112], ['f24', 135],
        ['Space', 32], ['enter', 13], ['Tab', 9], ['Escape', 27], ['esc', 27], ['Backspace', 8],
        ['Insert', 45], ['DELETE', 46], ['Home', 36], ['End', 35], ['PageUp', 33], ['pagedown', 34],
        ['Left', 37], ['Up', 38], ['Right', 39], ['Down', 40], ['Num0', 96], ['num9', 105],
        ['Ctrl+A', 65], ['control+F9', 120], ['CmdOrCtrl+Space', 32], ['CommandOrControl+Num5', 101],
        [1, 1], [0x5b, 0x5b], [254, 254],
    ];
    for (const [key, vk] of cases) assert.strictEqual(keyCode(key), vk, `keyCode(${JSON.stringify(key)})`);
});

test('a bad key is BAD_KEY from keyCode and from register, saying what it takes', async () => {
    const cases = [
        ['Shift+A', /modifier "Shift" is not supported/],
        ['Alt+F4', /modifier "Alt" is not supported/],
        ['Ctrl+Shift+A', /only one modifier/],
        ['Ctrl+Ctrl+A', /only one modifier/],
        ['Meta+A', /modifier "Meta"/],
        ['Foo', /"Foo" is no key name/],
        ['F25', /"F25" is no key name/],
        ['Num10', /"Num10" is no key name/],
        ['65', /"65" is no key name/],
        ['Ctrl+', /"" is no key name/],
        ['', /"" is no key name/],
        [0, /integer 1-254/],
        [255, /integer 1-254/],
        [-65, /integer 1-254/],
        [65.5, /integer 1-254/],
        [NaN, /integer 1-254/],
        [null, /not a number or a string/],
        [{ key: 'A' }, /not a number or a string/],
    ];
    for (const [key, why] of cases) {
        const check = (err) => {
            assert.ok(err instanceof HotkeyError && err instanceof Error, `${err}`);
            assert.strictEqual(err.code, 'BAD_KEY');
            assert.match(err.message, why);
            // Which keys it takes, and that Ctrl is the only modifier.
            assert.match(err.message, /F1-F24, .*Num0-Num9/);
            assert.match(err.message, /The modifier is always Ctrl/);
            return true;
        };
        assert.throws(() => keyCode(key), check, `keyCode(${String(key)})`);
        // The key is checked first, on any platform, before anything starts.
        await assert.rejects(register(key, null, { binaryPath: path.join(os.tmpdir(), 'none.exe') }), check);
    }
});

// Faked for one call: what register() is told it runs on.
async function registerOn({ platform, arch, wow64, release }) {
    const saved = {
        platform: Object.getOwnPropertyDescriptor(process, 'platform'),
        arch: Object.getOwnPropertyDescriptor(process, 'arch'),
        wow64: process.env.PROCESSOR_ARCHITEW6432,
        release: os.release,
    };
    Object.defineProperty(process, 'platform', { value: platform });
    Object.defineProperty(process, 'arch', { value: arch });
    if (wow64) process.env.PROCESSOR_ARCHITEW6432 = wow64;
    else delete process.env.PROCESSOR_ARCHITEW6432;
    os.release = () => release;
    try {
        // Nothing there to start: past the platform check this is SPAWN_FAILED.
        return await register('A', null, { binaryPath: path.join(os.tmpdir(), 'hotkey-reporter-none', 'main2.exe') })
            .then(() => 'registered', (err) => err.code);
    } finally {
        Object.defineProperty(process, 'platform', saved.platform);
        Object.defineProperty(process, 'arch', saved.arch);
        if (saved.wow64 === undefined) delete process.env.PROCESSOR_ARCHITEW6432;
        else process.env.PROCESSOR_ARCHITEW6432 = saved.wow64;
        os.release = saved.release;
    }
}

test('64-bit Windows, and nothing else, gets past the platform check', async () => {
    const cases = [
        [{ platform: 'win32', arch: 'x64', release: '10.0.19045' }, 'SPAWN_FAILED'],
        // A 32-bit Node.js on 64-bit Windows starts the 64-bit exe all the same.
        [{ platform: 'win32', arch: 'ia32', wow64: 'AMD64', release: '10.0.19045' }, 'SPAWN_FAILED'],
        [{ platform: 'win32', arch: 'ia32', release: '10.0.19045' }, 'UNSUPPORTED_PLATFORM'],
        // Windows 11 on Arm runs x64 programs; Windows 10 on Arm does not.
        [{ platform: 'win32', arch: 'arm64', release: '10.0.22631' }, 'SPAWN_FAILED'],
        [{ platform: 'win32', arch: 'ia32', wow64: 'ARM64', release: '10.0.22631' }, 'SPAWN_FAILED'],
        [{ platform: 'win32', arch: 'arm64', release: '10.0.19045' }, 'UNSUPPORTED_PLATFORM'],
        [{ platform: 'linux', arch: 'x64', release: '6.1.0' }, 'UNSUPPORTED_PLATFORM'],
        [{ platform: 'darwin', arch: 'arm64', release: '23.1.0' }, 'UNSUPPORTED_PLATFORM'],
    ];
    for (const [on, code] of cases) assert.strictEqual(await registerOn(on), code, JSON.stringify(on));
});

test('off Windows, register() says so in its message', { skip: process.platform === 'win32' && 'this is Windows' }, async () => {
    await assert.rejects(register('F9'), (err) => {
        assert.strictEqual(err.code, 'UNSUPPORTED_PLATFORM');
        assert.match(err.message, /64-bit Windows only/);
        assert.match(err.message, /process\.platform is 'win32'/);
        return true;
    });
});

test("the exports map: require and import by the package's name give one and the same module", async () => {
    const required = require('hotkey-reporter');
    const imported = await import('hotkey-reporter');
    for (const name of ['register', 'unregisterAll', 'keyCode', 'HotkeyError']) {
        assert.strictEqual(typeof required[name], 'function', name);
        assert.strictEqual(imported[name], required[name], `${name}: import and require differ`);
    }
    assert.strictEqual(imported.default, required);
    assert.strictEqual(required.register, register);
});
