'use strict';
// System-wide hotkeys on 64-bit Windows, named as Electron's accelerators,
// through bin/main2.exe --serve: one helper process holds every hotkey of
// the app, told what to register on its standard input, its presses and
// releases read line by line from its standard output. No native module, so
// it loads in Node.js and in Electron's main process alike.

const childProcess = require('child_process');
const { EventEmitter } = require('events');
const os = require('os');
const path = require('path');

const { parse, keyCode } = require('./keys.js');
const { HotkeyError, kind } = require('./errors.js');

const STATUS_TIMEOUT_MS = 5000;

// The serve form's words (docs/PROTOCOL.md): its argument, the commands it
// reads, its replies, its events, and the line of a window class refused.
const SERVE = '--serve';
const ADD = 'add';
const REMOVE = 'remove';
const REGISTERED = 'registered';
const REFUSED = 'refused';
const REMOVED = 'removed';
const INVALID = 'invalid';
const PRESS = 'press';
const RELEASE = 'release';
const CLASS_REFUSED = '-2';
// The MODS bit of an add command for one press per hold.
const MOD_NOREPEAT = 0x4000;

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
function helperPath(binaryPath) {
    if (binaryPath !== undefined) return binaryPath;
    if (process.env.HOTKEY_REPORTER_BINARY) return process.env.HOTKEY_REPORTER_BINARY;
    return path.join(__dirname, 'bin', 'main2.exe').replace(/([\\/])app\.asar(?=[\\/])/, '$1app.asar.unpacked');
}

// "vk modifiers" -> the Hotkey of this process that holds that combination.
const held = new Map();
const combination = ({ vk, modifiers }) => `${vk} ${modifiers}`;

// Lines, CR LF or LF alone, to onLine; a CR and its LF may come in different reads.
function lineReader(onLine) {
    let rest = '';
    return (chunk) => {
        rest += chunk.toString('latin1');
        for (let at; (at = rest.indexOf('\n')) !== -1; rest = rest.slice(at + 1))
            onLine(rest.slice(0, rest[at - 1] === '\r' ? at - 1 : at));
    };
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

function setupFailed(message) {
    return new HotkeyError('SETUP_FAILED', message);
}

// What a register() gets when the helper went before answering it, and nothing better is known.
function endedEarly(key, code, signal) {
    return setupFailed(signal
        ? `the helper for ${key} was ended from outside before it answered.`
        : `the helper for ${key} ended without an answer (exit status ${code}). ` +
          'Windows may have refused its hidden window: is there a desktop (not a service session)? ' +
          'Security software ending new programs causes it too.');
}

function taken(key, ours, error) {
    if (ours)
        return new HotkeyError('TAKEN', `${key} is taken by another hotkey of this app: register() gave it a Hotkey ` +
            `for ${key} already, and Windows refuses a combination twice (error ${error}). Use that Hotkey, or free ` +
            `it first with its unregister() or unregister('${key}'); or pick another key.`);
    return new HotkeyError('TAKEN', error === '1409'
        ? `${key} is taken: another program holds it, or Windows keeps it for itself (error 1409). ` +
          'Pick another combination, or end the program that holds it.'
        : `${key} is taken: Windows refused it (error ${error}). Pick another combination.`);
}

// Lets go of a hotkey's combination, unless a newer Hotkey holds it by now.
function unhold(record) {
    if (held.get(record.combination) === record.hotkey) held.delete(record.combination);
}

// A hotkey is no longer active; isRegistered() and unregister(key) see it before any 'exit' listener runs.
function stop(record) {
    record.active = false;
    unhold(record);
    record.stopped();
}

// Every helper this process has started and not seen end, and the one of
// each path that takes new hotkeys (not one being ended).
const running = new Set();
const serving = new Map();
// However Node ends short of being killed, it ends its helpers first. A kill
// closes their input, which ends them too (and Node's job object on Windows).
process.on('exit', () => {
    for (const helper of running) helper.kill();
});

/**
 * One main2.exe --serve for every hotkey of this app on one helper path.
 * Commands go in on its standard input, and each gets one reply in the
 * order they went: the next reply is always for the first of `#replies`.
 */
class Helper {
    #file;
    #child = null;
    #unsent = '';
    #replies = [];
    // register() calls still to settle: what the helper's end rejects.
    #waiting = new Set();
    // id -> record, from "registered" until "removed" or the helper's end.
    #hotkeys = new Map();
    // Ids the helper may hold: every add not refused, until its "removed".
    #ids = new Set();
    // (key) => HotkeyError, once it is known why the helper failed.
    #failure = null;
    #deaf = false;
    #ending = false;
    #closed = false;
    #endTimer = null;
    #markEnded;

    constructor(file) {
        this.#file = file;
        // A helper of this path that is being ended may hold combinations until it has gone.
        const before = [...running].filter((helper) => helper.file === file).map((helper) => helper.ended);
        running.add(this);
        serving.set(file, this);
        this.ended = new Promise((resolve) => {
            this.#markEnded = resolve;
        });
        Promise.all(before).then(() => this.#spawn());
    }

    get file() {
        return this.#file;
    }

    #spawn() {
        if (this.#ending) {
            this.#close(null, null);
            return;
        }
        let child;
        try {
            child = childProcess.spawn(this.#file, [SERVE], { stdio: ['pipe', 'pipe', 'ignore'], windowsHide: true });
        } catch (err) {
            this.#failure = () => spawnFailed(this.#file, err);
            this.#close(null, null);
            return;
        }
        this.#child = child;
        let spawned = false;
        child.on('spawn', () => {
            spawned = true;
        });
        child.on('error', (err) => {
            if (spawned) return; // a failed kill: its end still comes as 'close'
            this.#failure = () => spawnFailed(this.#file, err);
            this.#close(null, null);
        });
        // A write after its end fails with EPIPE; its 'close' tells the rest.
        child.stdin.on('error', () => {});
        child.stdout.on('data', lineReader((line) => this.#line(line)));
        child.on('close', (code, signal) => this.#close(code, signal));
        child.stdin.write(this.#unsent);
        this.#unsent = '';
    }

    #write(command) {
        if (this.#child) this.#child.stdin.write(command);
        else this.#unsent += command;
    }

    /** Registers parsed; resolves with its Hotkey, rejects with a HotkeyError. */
    add(parsed, repeat, onPress, timeoutMs) {
        return new Promise((resolve, reject) => {
            let id = 1;
            while (this.#ids.has(id)) id++;
            this.#ids.add(id);
            const command = `${ADD} ${id} ${parsed.vk} ${parsed.modifiers | (repeat ? 0 : MOD_NOREPEAT)}`;
            const entry = { id, key: parsed.key, command, reject };
            entry.answer = (word, error) => {
                // An end the app asked for is coming: it rejects this one.
                if (this.#ending) return;
                this.#waiting.delete(entry);
                if (word === REFUSED) {
                    this.#ids.delete(id);
                    reject(taken(parsed.key, held.get(combination(parsed)), error));
                    return;
                }
                const record = { id, combination: combination(parsed), active: true, asked: false, helper: this };
                record.ended = new Promise((stopped) => {
                    record.stopped = stopped;
                });
                record.hotkey = new Hotkey(record, parsed, this.#child.pid);
                if (onPress) record.hotkey.on('press', onPress);
                this.#hotkeys.set(id, record);
                held.set(record.combination, record.hotkey);
                resolve(record.hotkey);
            };
            entry.timer = setTimeout(() => this.#unanswered(timeoutMs), timeoutMs);
            this.#waiting.add(entry);
            this.#replies.push(entry);
            this.#write(`${command}\n`);
        });
    }

    /** Unregisters a hotkey of this helper; resolves once it has stopped. */
    remove(record) {
        if (record.active && !record.asked) {
            record.asked = true;
            unhold(record);
            // Ending anyway: its end frees the key.
            if (!this.#ending) {
                const entry = { id: record.id, command: `${REMOVE} ${record.id}`, remove: true };
                entry.answer = () => {
                    this.#hotkeys.delete(record.id);
                    this.#ids.delete(record.id);
                    stop(record);
                    record.hotkey.emit('exit', null, null);
                };
                entry.timer = setTimeout(() => this.#unanswered(STATUS_TIMEOUT_MS), STATUS_TIMEOUT_MS);
                this.#replies.push(entry);
                this.#write(`${entry.command}\n`);
            }
        }
        return record.ended;
    }

    #line(line) {
        if (this.#deaf) return;
        const words = line.split(' ');
        const [word, id, error] = words;
        if ((word === PRESS || word === RELEASE) && words.length === 2) {
            // A stale event of an id already removed finds nothing.
            const record = this.#hotkeys.get(Number(id));
            if (record && !record.asked) record.hotkey.emit(word === PRESS ? 'press' : 'release');
            return;
        }
        if (line === CLASS_REFUSED) {
            // It ends by itself; the deadline still holds should it not.
            this.#fail((key) => setupFailed(`the helper for ${key} could not register its window class and has ended.`));
            return;
        }
        const entry = this.#replies[0];
        const fits = entry && id === String(entry.id) && (entry.remove
            ? word === REMOVED && words.length === 2
            : (word === REGISTERED && words.length === 2) ||
              (word === REFUSED && words.length === 3 && /^\d+$/.test(error)));
        if (!fits) {
            // No reply of ours: a helper of 2.x, or another program. Nothing it says can be trusted now.
            this.#deaf = true;
            this.#fail((key) => setupFailed(line === INVALID && entry
                ? `the helper for ${key} answered ${INVALID} to ${JSON.stringify(entry.command)}, which main2.exe ` +
                  `${SERVE} of hotkey-reporter 3.0 or later takes, so it was ended: binaryPath and ` +
                  'HOTKEY_REPORTER_BINARY must name such a main2.exe.'
                : `the helper for ${key} wrote ${JSON.stringify(line)}, which main2.exe ${SERVE} never writes, ` +
                  'so it was ended: binaryPath and HOTKEY_REPORTER_BINARY must name the main2.exe of ' +
                  'hotkey-reporter 3.0 or later.'));
            this.kill();
            return;
        }
        this.#replies.shift();
        clearTimeout(entry.timer);
        entry.answer(word, error);
        // An app that holds no hotkey runs no helper.
        if (!this.#ending && this.#hotkeys.size === 0 && this.#replies.length === 0) this.end(false);
    }

    #fail(failure) {
        this.#failure = this.#failure || failure;
    }

    #unanswered(ms) {
        this.#fail((key) => new HotkeyError('TIMEOUT',
            `the helper for ${key} gave no answer within ${ms} ms, so it was ended. ` +
            'A slow or busy machine may need a larger timeoutMs; security software that holds new programs ' +
            'for a scan can cause it too.'));
        this.kill();
    }

    #stopServing() {
        this.#ending = true;
        if (serving.get(this.#file) === this) serving.delete(this.#file);
    }

    /**
     * Closes its input, which ends it; resolves once it has gone. byApp: the
     * app lets go of everything, so its hotkeys end as unregistered and its
     * unanswered register() calls reject.
     */
    end(byApp) {
        if (byApp) {
            for (const record of this.#hotkeys.values()) {
                record.asked = true;
                unhold(record);
            }
            this.#fail((key) => setupFailed(`unregisterAll() ended the helper before it answered for ${key}.`));
        }
        if (!this.#ending) {
            this.#stopServing();
            if (this.#child) {
                this.#child.stdin.end();
                // One that stays after its input has ended does not serve: end it.
                this.#endTimer = setTimeout(() => this.kill(), STATUS_TIMEOUT_MS);
            }
        }
        return this.ended;
    }

    kill() {
        this.#stopServing();
        if (this.#child) this.#child.kill();
    }

    #close(code, signal) {
        if (this.#closed) return;
        this.#closed = true;
        this.#stopServing();
        running.delete(this);
        clearTimeout(this.#endTimer);
        for (const entry of this.#replies) clearTimeout(entry.timer);
        this.#replies = [];
        for (const entry of this.#waiting) {
            const err = this.#failure ? this.#failure(entry.key) : endedEarly(entry.key, code, signal);
            if (err.code === 'SETUP_FAILED') err.exitCode = code;
            entry.reject(err);
        }
        this.#waiting.clear();
        const records = [...this.#hotkeys.values()];
        this.#hotkeys.clear();
        // Every one stopped before any listener runs.
        for (const record of records) stop(record);
        this.#markEnded();
        for (const record of records)
            record.hotkey.emit('exit', record.asked ? null : code, record.asked ? null : signal);
    }
}

/**
 * One registered hotkey. Events: 'press' for every press (key repeats too,
 * unless repeat: false), 'release' once its key is up after a press, and
 * 'exit' (code, signal) once it is no longer active: (null, null) when the
 * app unregistered it, the helper's exit status or signal when the helper
 * ended first.
 */
class Hotkey extends EventEmitter {
    #record;

    constructor(record, parsed, pid) {
        super();
        /** Normalised, e.g. 'Ctrl+Shift+K' ('Ctrl+0x5D' for a code without a name); register() takes it back. */
        this.key = parsed.key;
        /** Its virtual-key code. */
        this.vk = parsed.vk;
        /** The MOD_ bits it was registered with, without MOD_NOREPEAT: Alt 1, Ctrl 2, Shift 4, Win 8. */
        this.modifiers = parsed.modifiers;
        /** The process id of the helper that holds it, which every hotkey registered with it shares. */
        this.pid = pid;
        this.#record = record;
    }

    /** True until it is unregistered, or its helper has ended. */
    get active() {
        return this.#record.active;
    }

    /**
     * Frees the combination; resolves once it is free and 'exit' has come.
     * No 'press' or 'release' comes after the call. Calling it again is harmless.
     * @returns {Promise<void>}
     */
    unregister() {
        return this.#record.helper.remove(this.#record);
    }
}

// A wrong argument other than the key, as Node's own functions report one:
// a TypeError, ERR_INVALID_ARG_TYPE, or ERR_INVALID_ARG_VALUE for a value
// of the right type that is out of range.
function badArgument(name, expected, value, typeFits = false) {
    const shown = !typeFits ? kind(value) : typeof value === 'string' ? JSON.stringify(value) : String(value);
    const err = new TypeError(`hotkey-reporter: ${name} must be ${expected}, not ${shown}`);
    err.code = typeFits ? 'ERR_INVALID_ARG_VALUE' : 'ERR_INVALID_ARG_TYPE';
    return err;
}

// The longest delay setTimeout keeps.
const MAX_TIMEOUT_MS = 2 ** 31 - 1;

/**
 * Registers a hotkey system-wide and resolves once the combination is this
 * app's. The first register() starts the helper that every hotkey of the
 * app shares; it ends when the last one is unregistered. `onPress` is
 * attached to the Hotkey's 'press' event. Every failure of the hotkey
 * rejects with a HotkeyError, whose `code` says which (after a TIMEOUT
 * that helper has been ended, and its other hotkeys with it); a wrong
 * onPress or option rejects with a TypeError before anything starts, as
 * Node's own functions do (`code` ERR_INVALID_ARG_TYPE, or
 * ERR_INVALID_ARG_VALUE for a timeoutMs or binaryPath of the right type
 * but out of range).
 * @param {number|string} key an accelerator, e.g. 'CmdOrCtrl+Shift+K' or 'F9'
 *   (F9 alone); or a virtual-key code, which means Ctrl + that code
 * @param {(() => void) | null} [onPress]
 * @param {{timeoutMs?: number, binaryPath?: string, repeat?: boolean}} [options]
 *   timeoutMs: how long to wait for the helper's answer, in ms (5000);
 *   binaryPath: the helper, a main2.exe of 3.0 or later (the bundled exe, or
 *   HOTKEY_REPORTER_BINARY); each path gets a helper of its own;
 *   repeat: false for one press per hold instead of one per key repeat (true)
 * @returns {Promise<Hotkey>}
 */
async function register(key, onPress, options) {
    const parsed = parse(key);
    if (onPress != null && typeof onPress !== 'function') throw badArgument('onPress', 'a function', onPress);
    if (options != null && (typeof options !== 'object' || Array.isArray(options)))
        throw badArgument('options', 'an object', options);
    const { timeoutMs = STATUS_TIMEOUT_MS, repeat = true, binaryPath } = options || {};
    if (typeof timeoutMs !== 'number' || !(timeoutMs > 0 && timeoutMs <= MAX_TIMEOUT_MS)) {
        throw badArgument('options.timeoutMs', `a number of milliseconds above 0, up to ${MAX_TIMEOUT_MS}`, timeoutMs,
            typeof timeoutMs === 'number');
    }
    if (typeof repeat !== 'boolean') throw badArgument('options.repeat', 'true or false', repeat);
    if (binaryPath !== undefined && (typeof binaryPath !== 'string' || binaryPath === ''))
        throw badArgument('options.binaryPath', 'the path of a main2.exe', binaryPath, typeof binaryPath === 'string');
    checkPlatform();
    const file = helperPath(binaryPath);
    return (serving.get(file) || new Helper(file)).add(parsed, repeat, onPress, timeoutMs);
}

/**
 * Unregisters the live Hotkey of this process that holds the combination
 * `key` names, however it is spelt, as Electron's globalShortcut.unregister()
 * does. Resolves true once it is free, false when no Hotkey held it. Rejects
 * with HotkeyError 'BAD_KEY'.
 * @param {number|string} key
 * @returns {Promise<boolean>}
 */
async function unregister(key) {
    const hotkey = held.get(combination(parse(key)));
    if (!hotkey) return false;
    await hotkey.unregister();
    return true;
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
 * Unregisters every hotkey of this process and ends its helpers; resolves
 * once they have exited. A register() still waiting for its answer rejects
 * with SETUP_FAILED.
 * @returns {Promise<void>}
 */
async function unregisterAll() {
    await Promise.all([...running].map((helper) => helper.end(true)));
}

module.exports = { register, unregister, unregisterAll, parse, keyCode, isRegistered, HotkeyError };
