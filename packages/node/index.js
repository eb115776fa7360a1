'use strict';
// A system-wide Ctrl+key hotkey on 64-bit Windows through bin/main2.exe: one
// helper process per hotkey, its standard output read line by line. No native
// module, so it loads in Node.js and in Electron's main process alike.

const childProcess = require('child_process');
const { EventEmitter } = require('events');
const os = require('os');
const path = require('path');

const STATUS_TIMEOUT_MS = 5000;

// Lower-case name -> virtual-key code, and code -> the name a Hotkey shows.
const codes = new Map();
const names = new Map();
function name(keyName, vk) {
    codes.set(keyName.toLowerCase(), vk);
    if (!names.has(vk)) names.set(vk, keyName);
}
for (let i = 0; i < 26; i++) name(String.fromCharCode(65 + i), 65 + i);
for (let i = 0; i <= 9; i++) name(String(i), 48 + i);
for (let i = 1; i <= 24; i++) name(`F${i}`, 111 + i);
for (const [keyName, vk] of [
    ['Space', 32], ['Enter', 13], ['Tab', 9], ['Escape', 27], ['Esc', 27], ['Backspace', 8],
    ['Insert', 45], ['Delete', 46], ['Home', 36], ['End', 35], ['PageUp', 33], ['PageDown', 34],
    ['Left', 37], ['Up', 38], ['Right', 39], ['Down', 40],
]) name(keyName, vk);
for (let i = 0; i <= 9; i++) name(`Num${i}`, 96 + i);
// Electron's spellings of Ctrl; on Windows CmdOrCtrl is Ctrl.
const CTRL = new Set(['ctrl', 'control', 'cmdorctrl', 'commandorcontrol']);

const KEYS_HELP =
    'Give a virtual-key code (an integer 1-254) or a key name: A-Z, 0-9, F1-F24, Space, Enter, Tab, ' +
    'Escape (Esc), Backspace, Insert, Delete, Home, End, PageUp, PageDown, Left, Up, Right, Down, Num0-Num9, ' +
    'optionally written as Ctrl+<key> (or Control+, CmdOrCtrl+, CommandOrControl+). ' +
    'The modifier is always Ctrl: no other modifier is supported.';

/**
 * What register() and keyCode() reject or throw. `code` is stable:
 * 'TAKEN', 'SETUP_FAILED', 'TIMEOUT', 'SPAWN_FAILED', 'BAD_KEY' or
 * 'UNSUPPORTED_PLATFORM'. SETUP_FAILED sets `exitCode` (the helper's exit
 * status, null when it was ended by a signal); SPAWN_FAILED sets `path` (the
 * exe that could not start) and `cause` (the system's error).
 */
class HotkeyError extends Error {
    constructor(code, message, details = {}) {
        super(message, 'cause' in details ? { cause: details.cause } : undefined);
        this.name = 'HotkeyError';
        this.code = code;
        if ('exitCode' in details) this.exitCode = details.exitCode;
        if ('path' in details) this.path = details.path;
    }
}

function parseKey(key) {
    const shown = typeof key === 'string' ? JSON.stringify(key) : typeof key === 'number' ? String(key) : `a ${typeof key}`;
    const bad = (why) => new HotkeyError('BAD_KEY', `hotkey-reporter cannot register ${shown}: ${why}. ${KEYS_HELP}`);
    if (typeof key === 'number') {
        if (!Number.isInteger(key) || key < 1 || key > 254) throw bad('a virtual-key code is an integer 1-254');
        return { vk: key, key: `Ctrl+${names.get(key) || `0x${key.toString(16).toUpperCase()}`}` };
    }
    if (typeof key !== 'string') throw bad('not a number or a string');
    const parts = key.split('+').map((part) => part.trim());
    const last = parts.pop();
    if (parts.length > 1) throw bad('only one modifier, Ctrl, is supported');
    if (parts.length === 1 && !CTRL.has(parts[0].toLowerCase()))
        throw bad(`the modifier ${JSON.stringify(parts[0])} is not supported, only Ctrl`);
    const vk = codes.get(last.toLowerCase());
    if (vk === undefined) throw bad(`${JSON.stringify(last)} is no key name it knows`);
    return { vk, key: `Ctrl+${names.get(vk)}` };
}

/**
 * The virtual-key code of `key` (a code 1-254, or a name such as 'Ctrl+F9'
 * or 'a'), by register()'s rules. Throws HotkeyError 'BAD_KEY'.
 * @param {number|string} key
 * @returns {number}
 */
function keyCode(key) {
    return parseKey(key).vk;
}

// 64-bit Windows: an x64 or arm64 Node.js, or a 32-bit one under WOW64 (it
// starts a 64-bit exe as well). On Arm only Windows 11 (build 22000 on) runs
// x64 programs.
function checkPlatform() {
    const arch = process.arch === 'ia32' ? (process.env.PROCESSOR_ARCHITEW6432 || 'x86').toLowerCase() : process.arch;
    const build = Number(os.release().split('.')[2]);
    let why = null;
    if (process.platform !== 'win32') why = `this is ${process.platform}`;
    else if (arch !== 'x64' && arch !== 'amd64' && arch !== 'arm64') why = `this is ${arch} Windows`;
    else if (arch === 'arm64' && !(build >= 22000)) why = 'Windows on Arm runs x64 programs from Windows 11 on';
    if (why)
        throw new HotkeyError('UNSUPPORTED_PLATFORM',
            `hotkey-reporter registers hotkeys on 64-bit Windows only (${why}). ` +
            "Installing it works anywhere; call register() only where process.platform is 'win32'.");
}

// The bundled exe. Electron cannot start a program inside app.asar: packagers
// put the unpacked files beside it, in app.asar.unpacked.
function helperPath(options) {
    if (options.binaryPath !== undefined) return options.binaryPath;
    if (process.env.HOTKEY_REPORTER_BINARY) return process.env.HOTKEY_REPORTER_BINARY;
    return path.join(__dirname, 'bin', 'main2.exe').replace(/([\\/])app\.asar(?=[\\/])/, '$1app.asar.unpacked');
}

// Every helper this process has started and not seen end, with a promise of its end.
const live = new Map();
// However Node ends short of being killed, it ends its helpers first; Node's
// own job object on Windows covers a kill.
process.on('exit', () => {
    for (const child of live.keys()) child.kill();
});

// Lines, CR LF or LF alone, to onLine; a CR and its LF may come in different reads.
function lineReader(onLine) {
    let rest = '';
    return (chunk) => {
        rest += chunk.toString('latin1');
        for (let at; (at = rest.indexOf('\n')) !== -1; rest = rest.slice(at + 1))
            onLine(rest.slice(0, rest[at - 1] === '\r' ? at - 1 : at));
    };
}

/**
 * One registered hotkey. Events: 'press' for every press, 'exit' (code,
 * signal) once its helper has ended, whoever ended it.
 */
class Hotkey extends EventEmitter {
    #child;
    #active = true;
    #ended;

    constructor(child, key, vk) {
        super();
        /** The key as 'Ctrl+<name>' ('Ctrl+0x5B' for a code without a name). */
        this.key = key;
        /** Its virtual-key code. */
        this.vk = vk;
        /** The helper's process id. */
        this.pid = child.pid;
        this.#child = child;
        this.#ended = live.get(child).then(([code, signal]) => {
            this.#active = false;
            this.emit('exit', code, signal);
        });
    }

    /** True until the helper has ended. */
    get active() {
        return this.#active;
    }

    /**
     * Ends the helper, which frees the key; resolves once it has exited.
     * Calling it again is harmless.
     * @returns {Promise<void>}
     */
    unregister() {
        if (this.#active) this.#child.kill();
        return this.#ended;
    }
}

function spawnFailed(file, err) {
    return new HotkeyError('SPAWN_FAILED',
        `hotkey-reporter could not start its helper ${JSON.stringify(file)} (${err.code || err.message}). ` +
        'Usually it is not there: in a packaged Electron app unpack it from app.asar (electron-builder ' +
        '"asarUnpack", Electron Forge "packagerConfig.asar.unpack"), with a bundler keep hotkey-reporter external, ' +
        'or point HOTKEY_REPORTER_BINARY at it; or security software removed or blocked it (EPERM, EACCES, ' +
        'UNKNOWN): allow the file there.',
        { path: file, cause: err });
}

function start(file, vk, key, onPress, timeoutMs) {
    return new Promise((resolve, reject) => {
        let child;
        try {
            child = childProcess.spawn(file, [String(vk)], { stdio: ['ignore', 'pipe', 'ignore'], windowsHide: true });
        } catch (err) {
            reject(spawnFailed(file, err));
            return;
        }
        let spawned = false;
        let hotkey = null;
        // Set once the answer is known to be a failure; rejected with once the helper has gone.
        let failure = null;
        // end: false for a helper that ends by itself ("-2"); the deadline still holds for it.
        const fail = (err, end = true) => {
            failure = failure || err;
            if (!end) return;
            clearTimeout(timer);
            child.kill();
        };
        const timer = setTimeout(() => {
            fail(new HotkeyError('TIMEOUT',
                `the helper for ${key} gave no answer within ${timeoutMs} ms, so it was ended. ` +
                'A slow or busy machine may need a larger timeoutMs; security software that holds new programs ' +
                'for a scan can cause it too.'));
        }, timeoutMs);

        live.set(child, new Promise((ended) => child.on('close', (code, signal) => ended([code, signal]))));
        child.on('spawn', () => {
            spawned = true;
        });
        child.on('error', (err) => {
            if (spawned) return; // a failed kill: its end still comes as 'close'
            clearTimeout(timer);
            live.delete(child);
            reject(spawnFailed(file, err));
        });
        child.stdout.on('data', lineReader((line) => {
            if (hotkey) {
                if (line === '786') hotkey.emit('press');
            } else if (failure) {
                // the answer is in already
            } else if (line === '0') {
                clearTimeout(timer);
                hotkey = new Hotkey(child, key, vk);
                if (onPress) hotkey.on('press', onPress);
                resolve(hotkey);
            } else if (line === '-1') {
                fail(new HotkeyError('TAKEN',
                    `${key} is taken: another program, or another hotkey in this one, holds it. ` +
                    'Pick another key, or end the program that holds it.'));
            } else {
                const what = line === '-2' ? 'could not register its window class' : `wrote ${JSON.stringify(line)}`;
                // "-2" ends the helper by itself, with its own status; anything else is ended here.
                fail(new HotkeyError('SETUP_FAILED', `the helper for ${key} ${what} and has ended.`), line !== '-2');
            }
        }));
        child.on('close', (code, signal) => {
            clearTimeout(timer);
            live.delete(child);
            if (hotkey || !spawned) return;
            const err = failure || new HotkeyError('SETUP_FAILED', signal
                ? `the helper for ${key} was ended (by unregisterAll(), or from outside) before it answered.`
                : `the helper for ${key} ended without an answer (exit status ${code}). ` +
                  'Windows may have refused its hidden window: is there a desktop (not a service session)? ' +
                  'Security software ending new programs causes it too.');
            if (err.code === 'SETUP_FAILED') err.exitCode = code;
            reject(err);
        });
    });
}

/**
 * Registers Ctrl+`key` system-wide: starts a helper for it and resolves once
 * the key is this app's. `onPress` is attached to the Hotkey's 'press' event.
 * Rejects with HotkeyError: 'BAD_KEY', 'UNSUPPORTED_PLATFORM', 'SPAWN_FAILED',
 * 'TAKEN', 'SETUP_FAILED' or 'TIMEOUT'; every helper that fails has ended by then.
 * @param {number|string} key a virtual-key code or a name, e.g. 'Ctrl+F9'
 * @param {() => void} [onPress]
 * @param {{timeoutMs?: number, binaryPath?: string}} [options]
 *   timeoutMs: how long to wait for the helper's answer (5000);
 *   binaryPath: the helper to start (the bundled exe, or HOTKEY_REPORTER_BINARY)
 * @returns {Promise<Hotkey>}
 */
async function register(key, onPress, options) {
    const { vk, key: normalised } = parseKey(key);
    options = options || {};
    if (onPress != null && typeof onPress !== 'function') throw new TypeError('onPress must be a function');
    const timeoutMs = options.timeoutMs === undefined ? STATUS_TIMEOUT_MS : options.timeoutMs;
    if (!(timeoutMs > 0)) throw new TypeError('options.timeoutMs must be a positive number');
    checkPlatform();
    return start(helperPath(options), vk, normalised, onPress, timeoutMs);
}

/**
 * Ends every helper this process started; resolves once all have exited.
 * @returns {Promise<void>}
 */
async function unregisterAll() {
    const ends = [...live];
    for (const [child] of ends) child.kill();
    await Promise.all(ends.map(([, ended]) => ended));
}

module.exports = { register, unregisterAll, keyCode, HotkeyError };
