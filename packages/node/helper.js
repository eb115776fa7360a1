'use strict';
// The helper: one `main2 --serve` process for every hotkey of the app on one
// program path, told what to register on its standard input, its replies,
// presses and releases read line by line from its standard output, and on
// Linux its standard error read for the lines that matter there (X11
// grabs under Wayland, the app id the portal refused, why there is no X display). Each command gets one reply, in the order the
// commands went, and events come between them (docs/PROTOCOL.md); the
// protocol's words are protocol.js's.

const childProcess = require('child_process');
const path = require('path');

const { HotkeyError, X11_UNDER_WAYLAND, APP_ID_UNKNOWN, setupFailed } = require('./errors.js');
const { Hotkey, held, combination, lostError } = require('./hotkey.js');
const { portalRefusal, triggerOf, unconfigurable } = require('./desktop.js');
const { spawnFailed } = require('./platform.js');
const {
    SERVE_ARGUMENT, APP_ID_ARGUMENT, WORD_ADD, WORD_REMOVE, WORD_CONFIGURE, WORD_CONFIGURED, WORD_UNCONFIGURABLE,
    WORD_REGISTERED, WORD_REFUSED, WORD_REMOVED, WORD_INVALID,
    WORD_PRESS, WORD_RELEASE, WORD_TRIGGER, WORD_LOST, WORD_REGAINED, LINE_NO_CLASS, MODS_NOREPEAT, REFUSED_X_TAKEN,
    CAUSE_NO_DISPLAY, APP_ID_UNKNOWN_START,
} = require('./protocol.js');

/**
 * How long register() waits for an answer by default (but for one the
 * desktop's portal gives), and any other command always.
 */
const STATUS_TIMEOUT_MS = 5000;

// The words of its replies: any other line of lower-case letters first is an event.
const REPLIES = new Set([WORD_REGISTERED, WORD_REFUSED, WORD_REMOVED, WORD_INVALID, WORD_CONFIGURED, WORD_UNCONFIGURABLE]);

// Of its standard error only a line's start is read: a longer line is cut
// there. The app-id-unknown line holds the app id twice (255 bytes at most)
// and the portal's reason.
const LONGEST_ERROR_LINE = 2048;

// Lines, CR LF or LF alone, to onLine; a CR and its LF may come in different
// reads. A line longer than `longest` comes cut to that, the rest of it dropped.
// Each line is behind the reader before it is handed on: a listener of the
// app that throws (an app with an 'uncaughtException' handler runs on) gets
// the next line next, and the lines after it in this chunk still come; its
// error reaches the app as an uncaught exception all the same.
function lineReader(onLine, longest = Infinity) {
    let rest = '';
    let cut = false;
    const hand = (line) => {
        try {
            onLine(line);
        } catch (err) {
            process.nextTick(() => {
                throw err;
            });
        }
    };
    return (chunk) => {
        const text = chunk.toString('latin1');
        rest = rest ? rest + text : text;
        for (let at; (at = rest.indexOf('\n')) !== -1;) {
            const line = cut ? null : rest.slice(0, Math.min(rest[at - 1] === '\r' ? at - 1 : at, longest));
            rest = rest.slice(at + 1);
            cut = false;
            if (line !== null) hand(line);
        }
        if (rest.length > longest) {
            const line = cut ? null : rest.slice(0, longest);
            cut = true;
            rest = '';
            if (line !== null) hand(line);
        }
    };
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
 * One main2 --serve for every hotkey of this app on one program path.
 * Commands go in on its standard input, and each gets one reply in the
 * order they went: the next reply is always for the first of `#replies`.
 */
class Helper {
    #file;
    // The platform's entry in platform.js: how to start it, what its refusals mean.
    #here;
    #appId;
    // The session as the helper finds it (platform.js): through the portal or not, DISPLAY for NO_DISPLAY's message.
    #session;
    #child = null;
    #unsent = '';
    #replies = [];
    // register() calls still to settle: what the helper's end rejects.
    #waiting = new Set();
    // id -> record, from "registered" until "removed" or the helper's end.
    #hotkeys = new Map();
    // "press ID" and "release ID" as they come -> [record, event], for the
    // same while: a press reaches its callback with one look-up, which
    // matters in a process that wakes for it with its caches cold.
    #presses = new Map();
    // Ids the helper may hold: every add not refused, until its "removed".
    #ids = new Set();
    // (key) => HotkeyError, once it is known why the helper failed.
    #failure = null;
    // On Linux, why there is no X display, in the helper's words on its standard error.
    #noDisplayCause = null;
    // Whether the app was told that the portal refused the app id.
    #appIdUnknown = false;
    #deaf = false;
    #ending = false;
    #closed = false;
    #endTimer = null;
    #markEnded;

    /**
     * The helper of that path that takes new hotkeys, started when there is
     * none; the app id goes to one that starts, and one running keeps its own.
     * @param {string} file
     * @param {object} here the platform's entry from platform.js
     * @param {string | undefined} appId
     * @returns {Helper}
     */
    static for(file, here, appId) {
        return serving.get(file) || new Helper(file, here, appId);
    }

    /**
     * The helper of that path that takes new hotkeys, or null if none runs.
     * @param {string} file
     * @returns {Helper | null}
     */
    static serving(file) {
        return serving.get(file) || null;
    }

    /**
     * Ends every helper of this process, as unregisterAll() does; resolves once they have exited.
     * @returns {Promise<void>}
     */
    static async endAll() {
        await Promise.all([...running].map((helper) => helper.end(true)));
    }

    constructor(file, here, appId) {
        this.#file = file;
        this.#here = here;
        this.#appId = appId;
        // From the environment it will inherit: the first add's deadline depends on it.
        this.#session = here.session(process.env);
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
        const args = this.#here.portal && this.#appId ? [SERVE_ARGUMENT, APP_ID_ARGUMENT, this.#appId] : [SERVE_ARGUMENT];
        try {
            child = childProcess.spawn(this.#file, args, { ...this.#here.spawnOptions });
        } catch (err) {
            this.#failure = () => spawnFailed(this.#here, this.#file, err);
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
            this.#failure = () => spawnFailed(this.#here, this.#file, err);
            this.#close(null, null);
        });
        // A write after its end fails with EPIPE; its 'close' tells the rest.
        child.stdin.on('error', () => {});
        child.stdout.on('data', lineReader((line) => this.#line(line)));
        // Read to its end where it is read at all, so that nothing it writes there can hold it up.
        if (child.stderr) child.stderr.on('data', lineReader((line) => this.#errorLine(line), LONGEST_ERROR_LINE));
        child.on('close', (code, signal) => this.#close(code, signal));
        this.#flush();
    }

    // The commands of one tick go in one write: the helper binds the adds of
    // one read through the desktop's portal in one call, one dialog at most.
    #write(command) {
        if (!this.#unsent && this.#child) queueMicrotask(() => this.#flush());
        this.#unsent += command;
    }

    #flush() {
        if (!this.#child || !this.#unsent) return;
        this.#child.stdin.write(this.#unsent);
        this.#unsent = '';
    }

    /**
     * Registers parsed, with the description the desktop's portal shows (on
     * Windows none is sent); resolves with its Hotkey, rejects with a HotkeyError.
     */
    add(parsed, repeat, onPress, timeoutMs, description) {
        return new Promise((resolve, reject) => {
            let id = 1;
            while (this.#ids.has(id)) id++;
            this.#ids.add(id);
            const described = description && this.#here.portal ? ` ${description}` : '';
            const command = `${WORD_ADD} ${id} ${parsed.vk} ${parsed.modifiers | (repeat ? 0 : MODS_NOREPEAT)}${described}`;
            const entry = { id, key: parsed.key, command, reject, ms: timeoutMs };
            entry.answer = (word, error) => {
                // An end the app asked for is coming: it rejects this one.
                if (this.#ending) return;
                this.#waiting.delete(entry);
                if (word === WORD_REFUSED) {
                    this.#ids.delete(id);
                    reject(this.#refusal(parsed, error));
                    return;
                }
                const record = {
                    id, combination: combination(parsed), active: true, asked: false, helper: this, trigger: null, lost: null,
                };
                record.ended = new Promise((stopped) => {
                    record.stopped = stopped;
                });
                record.hotkey = new Hotkey(record, parsed, this.#child.pid);
                if (onPress) record.hotkey.on('press', onPress);
                this.#hotkeys.set(id, record);
                this.#presses.set(`${WORD_PRESS} ${id}`, [record, 'press']);
                this.#presses.set(`${WORD_RELEASE} ${id}`, [record, 'release']);
                held.set(record.combination, record.hotkey);
                resolve(record.hotkey);
            };
            this.#waiting.add(entry);
            this.#send(entry);
        });
    }

    // What a refusal means. The app knows which combinations it holds: under
    // the portal a 10 is only ever one of them, so a 10 for one it does not
    // hold is X's, from a helper that went through X11 grabs under Wayland
    // (the line that says so comes on its standard error, another pipe, and
    // may be read after this reply).
    #refusal(parsed, error) {
        const ours = held.get(combination(parsed));
        if (!this.#session.portal) return this.#here.refusal(parsed.key, error, ours, this.#session);
        if (error === String(REFUSED_X_TAKEN) && !ours)
            return this.#here.refusal(parsed.key, error, ours, { ...this.#session, portal: false });
        return portalRefusal(parsed.key, error) || this.#here.refusal(parsed.key, error, ours, this.#session);
    }

    /**
     * Asks the desktop to show its settings for the app's shortcuts;
     * resolves once it took the call, rejects with a HotkeyError.
     */
    configure(timeoutMs) {
        return new Promise((resolve, reject) => {
            const entry = { key: 'configureShortcuts()', command: WORD_CONFIGURE, configure: true, reject, ms: timeoutMs };
            entry.answer = (word, error) => {
                if (this.#ending) return;
                this.#waiting.delete(entry);
                if (word === WORD_CONFIGURED) resolve();
                else if (error === null) reject(unconfigurable(null, true, this.#file));
                else reject(unconfigurable(error));
            };
            this.#waiting.add(entry);
            this.#send(entry);
        });
    }

    /** Unregisters a hotkey of this helper; resolves once it has stopped. */
    remove(record) {
        if (record.active && !record.asked) {
            record.asked = true;
            unhold(record);
            // Ending anyway: its end frees the key.
            if (!this.#ending) {
                const entry = { id: record.id, command: `${WORD_REMOVE} ${record.id}`, remove: true, ms: STATUS_TIMEOUT_MS };
                entry.answer = () => {
                    this.#hotkeys.delete(record.id);
                    this.#presses.delete(`${WORD_PRESS} ${record.id}`);
                    this.#presses.delete(`${WORD_RELEASE} ${record.id}`);
                    this.#ids.delete(record.id);
                    stop(record);
                    record.hotkey.emit('exit', null, null);
                };
                this.#send(entry);
            }
        }
        return record.ended;
    }

    // A command, its reply awaited after those of the commands before it.
    #send(entry) {
        this.#replies.push(entry);
        this.#arm();
        this.#write(`${entry.command}\n`);
    }

    // Replies come in order, so the first command not answered yet is the one
    // whose answer is due: it alone has a deadline, but for an add the
    // desktop's portal answers, which may be a dialog the user has open.
    #arm() {
        const entry = this.#replies[0];
        if (!entry || entry.timer || (!entry.remove && this.#session.portal)) return;
        entry.timer = setTimeout(() => this.#unanswered(entry.ms), entry.ms);
    }

    // A line of its standard error. Under Wayland with no portal it goes
    // through X11 grabs, which may see keys only while the app has focus:
    // the app is told once, and its adds have deadlines again.
    // The portal's Registry refusing the app id (no .desktop file of that
    // name) is told once too: the hotkeys go on, as an app's without an app id.
    #errorLine(line) {
        if (line.startsWith(CAUSE_NO_DISPLAY)) {
            this.#noDisplayCause = line.slice(CAUSE_NO_DISPLAY.length);
            return;
        }
        if (line.startsWith(APP_ID_UNKNOWN_START)) {
            if (this.#appIdUnknown) return;
            this.#appIdUnknown = true;
            const told = line.slice(APP_ID_UNKNOWN_START.length).trim();
            process.emitWarning(`hotkey-reporter: ${told}. An Electron app names that file with "desktopName" in its ` +
                `package.json ("desktopName": "${this.#appId}.desktop") and installs it under that name.`,
            { code: APP_ID_UNKNOWN });
            return;
        }
        if (!this.#session.portal || !this.#here.fellBack(line)) return;
        this.#session.portal = false;
        process.emitWarning('hotkey-reporter: this Wayland desktop offers no GlobalShortcuts portal, so the hotkeys ' +
            "are X11 grabs through XWayland, which may see keys only while one of the app's own windows has focus.",
        { code: X11_UNDER_WAYLAND });
        this.#arm();
    }

    // An event line: what it tells, to the hotkey of its id. A stale event of
    // an id already removed, or being removed, finds nothing; an event word
    // this package does not know is skipped, as the protocol asks.
    #event(line, words) {
        const [word, id, error] = words;
        const record = this.#hotkeys.get(Number(id));
        if (!record || record.asked) return;
        const { hotkey } = record;
        if (word === WORD_TRIGGER && words.length >= 3) {
            const trigger = triggerOf(line.slice(word.length + id.length + 2));
            if (trigger === record.trigger) return;
            record.trigger = trigger;
            hotkey.emit('change', trigger);
        } else if (word === WORD_LOST && words.length === 3 && /^\d+$/.test(error)) {
            record.lost = lostError(hotkey.key, error);
            hotkey.emit('lost', record.lost);
        } else if (word === WORD_REGAINED && words.length === 2 && record.lost) {
            record.lost = null;
            hotkey.emit('regained');
        }
    }

    #line(line) {
        if (this.#deaf) return;
        const press = this.#presses.get(line);
        if (press) {
            if (!press[0].asked) press[0].hotkey.emit(press[1]);
            return;
        }
        const words = line.split(' ');
        const [word, id, error] = words;
        if (/^[a-z]+$/.test(word) && !REPLIES.has(word)) {
            this.#event(line, words);
            return;
        }
        if (line === LINE_NO_CLASS) {
            // It ends by itself; the deadline still holds should it not.
            this.#fail((key) => this.#cannotStart(key));
            return;
        }
        const entry = this.#replies[0];
        // A helper before 3.4 has no configure: it says invalid, and its hotkeys go on.
        const older = entry && entry.configure && line === WORD_INVALID;
        const fits = older || (entry && entry.configure
            ? (word === WORD_CONFIGURED && words.length === 1) ||
              (word === WORD_UNCONFIGURABLE && words.length === 2 && /^\d+$/.test(id))
            : entry && id === String(entry.id) && (entry.remove
                ? word === WORD_REMOVED && words.length === 2
                : (word === WORD_REGISTERED && words.length === 2) ||
                  (word === WORD_REFUSED && words.length === 3 && /^\d+$/.test(error))));
        if (!fits) {
            // No reply of ours: a helper of 2.x, or another program. Nothing it says can be trusted now.
            this.#deaf = true;
            const name = path.posix.basename(this.#here.program);
            const since = `hotkey-reporter ${this.#here.since} or later`;
            this.#fail((key) => setupFailed(line === WORD_INVALID && entry
                ? `the helper for ${key} answered ${WORD_INVALID} to ${JSON.stringify(entry.command)}, which ${name} ` +
                  `${SERVE_ARGUMENT} of ${since} takes, so it was ended: binaryPath and HOTKEY_REPORTER_BINARY must ` +
                  `name such a ${name}.`
                : `the helper for ${key} wrote ${JSON.stringify(line)}, which ${name} ${SERVE_ARGUMENT} never writes, ` +
                  `so it was ended: binaryPath and HOTKEY_REPORTER_BINARY must name the ${name} of ${since}.`));
            this.kill();
            return;
        }
        this.#replies.shift();
        clearTimeout(entry.timer);
        this.#arm();
        // A configure's ERROR is its second word.
        if (older) entry.answer(word, null);
        else entry.answer(word, entry.configure ? id : error);
        // An app that holds no hotkey runs no helper.
        if (!this.#ending && this.#hotkeys.size === 0 && this.#replies.length === 0) this.end(false);
    }

    // Its "-2", once it has ended, when all it wrote on its standard error
    // has been read: on Linux the line there names why X would not let it
    // in, which NO_DISPLAY's message then says.
    #cannotStart(key) {
        const err = this.#here.cannotStart(key, this.#session);
        const cause = this.#noDisplayCause;
        if (err.code !== 'NO_DISPLAY' || !cause) return err;
        return new HotkeyError('NO_DISPLAY', `hotkey-reporter found no X display to register ${key} on: ${cause}. ` +
            (/refused the connection/.test(cause)
                ? "The display is there but would not let the helper in: give the app the desktop session's " +
                  'XAUTHORITY (the file with its X cookie) along with its DISPLAY, or run the app in that session.'
                : 'Hotkeys on Linux need an X11 session (or XWayland): run the app in the desktop session, or set ' +
                  'DISPLAY to its display, such as :0.'));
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
                this.#flush();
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
            const err = this.#failure ? this.#failure(entry.key) : this.#here.endedEarly(entry.key, code, signal, this.#session);
            if (err.code === 'SETUP_FAILED') err.exitCode = code;
            entry.reject(err);
        }
        this.#waiting.clear();
        const records = [...this.#hotkeys.values()];
        this.#hotkeys.clear();
        this.#presses.clear();
        // Every one stopped before any listener runs.
        for (const record of records) stop(record);
        this.#markEnded();
        for (const record of records)
            record.hotkey.emit('exit', record.asked ? null : code, record.asked ? null : signal);
    }
}

module.exports = { Helper, STATUS_TIMEOUT_MS };
