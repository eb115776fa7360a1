'use strict';
// System-wide hotkeys on 64-bit Windows, named as Electron's accelerators,
// through bin/main2.exe: one helper process per hotkey, its standard output
// read line by line. No native module, so it loads in Node.js and in
// Electron's main process alike.

const childProcess = require('child_process');
const { EventEmitter } = require('events');
const os = require('os');
const path = require('path');

const STATUS_TIMEOUT_MS = 5000;

// The helper's second argument: RegisterHotKey's MOD_ bits.
const MOD_ALT = 1;
const MOD_CONTROL = 2;
const MOD_SHIFT = 4;
const MOD_WIN = 8;
const MOD_NOREPEAT = 0x4000;

// Electron's modifier spellings, lower-case, as Windows reads them.
const MODIFIERS = new Map([
    ['ctrl', MOD_CONTROL], ['control', MOD_CONTROL], ['cmdorctrl', MOD_CONTROL], ['commandorcontrol', MOD_CONTROL],
    ['alt', MOD_ALT], ['option', MOD_ALT], ['altgr', MOD_CONTROL | MOD_ALT], ['shift', MOD_SHIFT],
    ['super', MOD_WIN], ['meta', MOD_WIN], ['win', MOD_WIN],
]);
// How a normalised key shows them, in this order.
const MODIFIER_NAMES = [[MOD_CONTROL, 'Ctrl'], [MOD_ALT, 'Alt'], [MOD_SHIFT, 'Shift'], [MOD_WIN, 'Win']];

// Lower-case key name -> { vk, modifiers it adds }, and code -> the name a
// normalised key shows (the first name given for it).
const keys = new Map();
const names = new Map();
function name(keyName, vk) {
    keys.set(keyName.toLowerCase(), { vk, modifiers: 0 });
    if (!names.has(vk)) names.set(vk, keyName);
}
for (let i = 0; i < 26; i++) name(String.fromCharCode(65 + i), 65 + i);
for (let i = 0; i <= 9; i++) name(String(i), 48 + i);
for (let i = 1; i <= 24; i++) name(`F${i}`, 111 + i);
for (const [keyName, vk] of [
    ['Space', 0x20], ['Tab', 0x09], ['Enter', 0x0d], ['Return', 0x0d], ['Escape', 0x1b], ['Esc', 0x1b],
    ['Backspace', 0x08], ['Insert', 0x2d], ['Delete', 0x2e], ['Home', 0x24], ['End', 0x23], ['PageUp', 0x21],
    ['PageDown', 0x22], ['Left', 0x25], ['Up', 0x26], ['Right', 0x27], ['Down', 0x28], ['Capslock', 0x14],
    ['Numlock', 0x90], ['Scrolllock', 0x91], ['PrintScreen', 0x2c], ['NumDec', 0x6e], ['NumAdd', 0x6b],
    ['NumSub', 0x6d], ['NumMult', 0x6a], ['NumDiv', 0x6f], ['VolumeUp', 0xaf], ['VolumeDown', 0xae],
    ['VolumeMute', 0xad], ['MediaNextTrack', 0xb0], ['MediaPreviousTrack', 0xb1], ['MediaStop', 0xb2],
    ['MediaPlayPause', 0xb3],
    // The punctuation keys of the US layout, as Electron maps them.
    [';', 0xba], ['=', 0xbb], [',', 0xbc], ['-', 0xbd], ['.', 0xbe], ['/', 0xbf], ['`', 0xc0], ['[', 0xdb],
    ['\\', 0xdc], [']', 0xdd], ["'", 0xde],
]) name(keyName, vk);
for (let i = 0; i <= 9; i++) name(`Num${i}`, 96 + i);
// A character typed with Shift on the US layout is its key with Shift, as
// in Electron. "+" is the separator, so it is written Plus.
for (const [shifted, base] of [
    [':', ';'], ['Plus', '='], ['<', ','], ['_', '-'], ['>', '.'], ['?', '/'], ['~', '`'], ['{', '['],
    ['|', '\\'], ['}', ']'], ['"', "'"], [')', '0'], ['!', '1'], ['@', '2'], ['#', '3'], ['$', '4'], ['%', '5'],
    ['^', '6'], ['&', '7'], ['*', '8'], ['(', '9'],
]) keys.set(shifted.toLowerCase(), { vk: keys.get(base).vk, modifiers: MOD_SHIFT });

const KEYS_HELP =
    'Write modifiers joined by "+", each at most once, then one key: modifiers Ctrl (Control, CmdOrCtrl, ' +
    'CommandOrControl), Alt (Option), AltGr (Ctrl+Alt), Shift, Super (Meta, Win); keys A-Z, 0-9, F1-F24, ' +
    'Space, Tab, Enter (Return), Escape (Esc), Backspace, Insert, Delete, Home, End, PageUp, PageDown, Left, ' +
    'Up, Right, Down, Capslock, Numlock, Scrolllock, PrintScreen, Num0-Num9, NumDec, NumAdd, NumSub, NumMult, ' +
    'NumDiv, VolumeUp, VolumeDown, VolumeMute, MediaNextTrack, MediaPreviousTrack, MediaStop, MediaPlayPause, ' +
    "the punctuation keys ; = , - . / ` [ \\ ] ' and their shifted characters (! ? { and so on; Plus for +), " +
    'or a code such as 0x5D. Case does not matter: "CmdOrCtrl+Shift+K". A number is a code 1-254 with Ctrl.';
const commandWhy = (token) =>
    `"${token}" means nothing on Windows: write CmdOrCtrl (Ctrl here, Command on a Mac), or Super for the Windows key`;

/**
 * What register() rejects with, and parse(), keyCode() and isRegistered()
 * throw. `code` is stable: 'TAKEN', 'SETUP_FAILED', 'TIMEOUT',
 * 'SPAWN_FAILED', 'BAD_KEY' or 'UNSUPPORTED_PLATFORM'. SETUP_FAILED sets
 * `exitCode` (the helper's exit status, null when it was ended by a signal);
 * SPAWN_FAILED sets `path` (the exe that could not start) and `cause` (the
 * system's error).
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

// A code written as hexadecimal, "0x5D": { vk, modifiers: 0 }; null for
// one outside 1-254, undefined for a token that is no code.
function hexKey(token) {
    if (!/^0x[0-9a-f]+$/i.test(token)) return undefined;
    const vk = parseInt(token.slice(2), 16);
    return vk >= 1 && vk <= 254 ? { vk, modifiers: 0 } : null;
}

// What parse() gives: the key shown as Ctrl+Alt+Shift+Win+<name>, which reads back the same.
function normalised(vk, modifiers) {
    const shown = MODIFIER_NAMES.filter(([bit]) => modifiers & bit).map(([, modifier]) => `${modifier}+`).join('');
    return { key: shown + (names.get(vk) || `0x${vk.toString(16).toUpperCase().padStart(2, '0')}`), vk, modifiers };
}

/**
 * Reads a key by register()'s rules, without registering it. A string is an
 * Electron accelerator ('CmdOrCtrl+Shift+K', 'F9' alone); a number is a
 * virtual-key code 1-254 with Ctrl. Throws HotkeyError 'BAD_KEY', naming the
 * token it stopped at.
 * @param {number|string} key
 * @returns {{key: string, vk: number, modifiers: number}} `key` normalised
 *   ('Ctrl+Alt+Shift+Win+' order, the key's own name), `vk` the code,
 *   `modifiers` the MOD_ bits (Alt 1, Ctrl 2, Shift 4, Win 8)
 */
function parse(key) {
    const shown = typeof key === 'string' ? JSON.stringify(key) : typeof key === 'number' ? String(key) : `a ${typeof key}`;
    const bad = (why) => new HotkeyError('BAD_KEY', `hotkey-reporter cannot register ${shown}: ${why}. ${KEYS_HELP}`);
    if (typeof key === 'number') {
        if (!Number.isInteger(key) || key < 1 || key > 254) throw bad('a virtual-key code is an integer 1-254');
        return normalised(key, MOD_CONTROL);
    }
    if (typeof key !== 'string') throw bad('not a number or a string');
    const tokens = key.split('+').map((token) => token.trim());
    const last = tokens.pop();
    let modifiers = 0;
    for (const token of tokens) {
        const lower = token.toLowerCase();
        const bits = MODIFIERS.get(lower);
        if (bits === undefined) {
            if (token === '') throw bad('an empty token: nothing before a "+"');
            if (lower === 'command' || lower === 'cmd') throw bad(commandWhy(token));
            if (keys.has(lower) || hexKey(lower) !== undefined)
                throw bad(`"${token}" is a key, and only the last token may be one`);
            throw bad(`"${token}" is no modifier it knows`);
        }
        if (modifiers & bits) {
            const again = MODIFIER_NAMES.filter(([bit]) => modifiers & bits & bit).map(([, modifier]) => modifier);
            const altGr = lower === 'altgr' ? ' (AltGr is Ctrl+Alt)' : '';
            throw bad(`"${token}" gives ${again.join(' and ')} a second time${altGr}`);
        }
        modifiers |= bits;
    }
    const lower = last.toLowerCase();
    const found = keys.get(lower) || hexKey(lower);
    if (!found) {
        if (last === '') throw bad(tokens.length ? 'no key after the last "+"' : 'no key');
        if (found === null) throw bad(`"${last}" is no key code: codes are 0x01-0xFE`);
        if (lower === 'command' || lower === 'cmd') throw bad(commandWhy(last));
        if (MODIFIERS.has(lower)) throw bad(`"${last}" is a modifier: the last token must be the key`);
        if (/^\d+$/.test(last)) throw bad(`"${last}" is no key name (a code in a string is hexadecimal, as 0x41)`);
        throw bad(`"${last}" is no key it knows`);
    }
    return normalised(found.vk, modifiers | found.modifiers);
}

/**
 * The virtual-key code of `key`, by register()'s rules: parse(key).vk.
 * Throws HotkeyError 'BAD_KEY'.
 * @param {number|string} key
 * @returns {number}
 */
function keyCode(key) {
    return parse(key).vk;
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
// "vk modifiers" -> the live Hotkey that holds that combination.
const held = new Map();
const combination = ({ vk, modifiers }) => `${vk} ${modifiers}`;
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

    constructor(child, parsed) {
        super();
        /** Normalised, e.g. 'Ctrl+Shift+K' ('Ctrl+0x5D' for a code without a name); register() takes it back. */
        this.key = parsed.key;
        /** Its virtual-key code. */
        this.vk = parsed.vk;
        /** The MOD_ bits the helper was given, without MOD_NOREPEAT: Alt 1, Ctrl 2, Shift 4, Win 8. */
        this.modifiers = parsed.modifiers;
        /** The helper's process id. */
        this.pid = child.pid;
        this.#child = child;
        held.set(combination(parsed), this);
        this.#ended = live.get(child).then(([code, signal]) => {
            this.#active = false;
            if (held.get(combination(parsed)) === this) held.delete(combination(parsed));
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

function start(file, parsed, repeat, onPress, timeoutMs) {
    const { key } = parsed;
    const args = [String(parsed.vk), String(parsed.modifiers | (repeat ? 0 : MOD_NOREPEAT))];
    return new Promise((resolve, reject) => {
        let child;
        try {
            child = childProcess.spawn(file, args, { stdio: ['ignore', 'pipe', 'ignore'], windowsHide: true });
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
                hotkey = new Hotkey(child, parsed);
                if (onPress) hotkey.on('press', onPress);
                resolve(hotkey);
            } else if (line === '-1') {
                fail(new HotkeyError('TAKEN', held.has(combination(parsed))
                    ? `${key} is taken by another hotkey of this app: unregister that one first, or pick another key.`
                    : `${key} is taken: another program holds it, or Windows keeps it for itself. ` +
                      'Pick another combination, or end the program that holds it.'));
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
 * Registers a hotkey system-wide: starts a helper for it and resolves once
 * the combination is this app's. `onPress` is attached to the Hotkey's
 * 'press' event. Rejects with HotkeyError: 'BAD_KEY', 'UNSUPPORTED_PLATFORM',
 * 'SPAWN_FAILED', 'TAKEN', 'SETUP_FAILED' or 'TIMEOUT'; every helper that
 * fails has ended by then.
 * @param {number|string} key an accelerator, e.g. 'CmdOrCtrl+Shift+K' or 'F9'
 *   (F9 alone); or a virtual-key code, which means Ctrl + that code
 * @param {() => void} [onPress]
 * @param {{timeoutMs?: number, binaryPath?: string, repeat?: boolean}} [options]
 *   timeoutMs: how long to wait for the helper's answer (5000);
 *   binaryPath: the helper to start (the bundled exe, or HOTKEY_REPORTER_BINARY);
 *   repeat: false for one press per hold instead of one per key repeat (true)
 * @returns {Promise<Hotkey>}
 */
async function register(key, onPress, options) {
    const parsed = parse(key);
    options = options || {};
    if (onPress != null && typeof onPress !== 'function') throw new TypeError('onPress must be a function');
    const timeoutMs = options.timeoutMs === undefined ? STATUS_TIMEOUT_MS : options.timeoutMs;
    if (!(timeoutMs > 0)) throw new TypeError('options.timeoutMs must be a positive number');
    const repeat = options.repeat === undefined ? true : options.repeat;
    if (typeof repeat !== 'boolean') throw new TypeError('options.repeat must be true or false');
    checkPlatform();
    return start(helperPath(options), parsed, repeat, onPress, timeoutMs);
}

/**
 * Whether a live Hotkey of this process holds the combination `key` names,
 * however it is spelt. Throws HotkeyError 'BAD_KEY'.
 * @param {number|string} key
 * @returns {boolean}
 */
function isRegistered(key) {
    return held.has(combination(parse(key)));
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

module.exports = { register, unregisterAll, parse, keyCode, isRegistered, HotkeyError };
