'use strict';
// Why a hotkey failed: every code a HotkeyError can have, the command's exit
// status for it, and its meaning in a line, which --help and the README's
// table of exit statuses show word for word; and the wrong arguments, which
// are TypeErrors as Node's own.

/**
 * Every HotkeyError code, in the order of the command's exit statuses:
 * `{ code, status, meaning }`.
 * @type {ReadonlyArray<Readonly<{code: string, status: number, meaning: string}>>}
 */
const ERRORS = Object.freeze([
    ['BAD_KEY', 3, 'an accelerator it cannot read, or a number that is no code 1-254'],
    ['TAKEN', 4, 'another program (on Linux another X client), Windows itself or this app holds the combination already'],
    ['SETUP_FAILED', 5, 'the helper could not set itself up, or ended before it answered'],
    ['TIMEOUT', 6, 'the helper gave no answer within timeoutMs (5 s by default)'],
    ['SPAWN_FAILED', 7, 'the helper program could not start (missing, not runnable, or blocked by security software)'],
    ['UNSUPPORTED_PLATFORM', 8, 'not 64-bit Windows, or Linux on x64 or arm64'],
    ['NO_KEY', 9, 'on Linux, the keyboard layout has no key for the combination, or none for one of its modifiers'],
    ['NO_DISPLAY', 10, 'on Linux, no X display: DISPLAY is not set, nothing answers there, or its X server refused the helper'],
    ['DECLINED', 11, "under Wayland, the user declined the shortcut in the desktop's dialog, or the desktop answered " +
        'without binding it (its key taken there, or left out)'],
    ['NO_APP_ID', 12, 'under Wayland, the desktop portal (and GNOME) gives shortcuts only to an app that names itself: ' +
        "give --app-id, the basename of the app's .desktop file"],
    ['PORTAL_FAILED', 13, "under Wayland, the desktop's GlobalShortcuts portal failed, or left before it answered"],
    ['NO_PORTAL', 14, 'under Wayland, no GlobalShortcuts portal on the session bus, and no X display to fall back on'],
    ['SESSION_CLOSED', 15, 'under Wayland, the desktop closed the portal session that held the hotkey: it fires no more'],
    ['NOT_CONFIGURABLE', 16, "configureShortcuts(): the desktop has no settings to show for the app's hotkeys (its " +
        'portal is too old, no hotkey is registered yet, or they are X11 or Windows hotkeys)'],
].map(([code, status, meaning]) => Object.freeze({ code, status, meaning })));

/**
 * Every failure of a hotkey itself: what register() rejects with, and
 * parse(), keyCode(), isRegistered() and unregister(key) throw for a key
 * they cannot read. `code` is stable, one of ERRORS. BAD_KEY sets `hint`
 * (how to write a key, the whole grammar); SETUP_FAILED sets `exitCode`
 * (the helper's exit status, null when it was ended by a signal);
 * SPAWN_FAILED sets `path` (the program that could not start) and `cause` (the
 * system's error).
 */
class HotkeyError extends Error {
    constructor(code, message, details = {}) {
        super(message, 'cause' in details ? { cause: details.cause } : undefined);
        this.name = 'HotkeyError';
        this.code = code;
        for (const field of ['hint', 'exitCode', 'path']) if (field in details) this[field] = details[field];
    }
}

/** The code of the warning that under Wayland the hotkeys are X11 grabs, which may work only while the app has focus. */
const X11_UNDER_WAYLAND = 'HOTKEY_REPORTER_X11_UNDER_WAYLAND';

/**
 * The code of the warning that the desktop portal refused the app id, for want of its .desktop file: until it is
 * installed, the portal takes the app for one without an app id.
 */
const APP_ID_UNKNOWN = 'HOTKEY_REPORTER_APP_ID_UNKNOWN';

/**
 * A value's type as a message names it: 'null', 'undefined', 'an array',
 * 'an object', 'a string', 'a boolean' and so on.
 * @param {unknown} value
 * @returns {string}
 */
function kind(value) {
    if (value === null) return 'null';
    if (Array.isArray(value)) return 'an array';
    const type = typeof value;
    if (type === 'undefined') return type;
    return `${/^[aeiou]/.test(type) ? 'an' : 'a'} ${type}`;
}

/**
 * A wrong argument other than the key, as Node's own functions report one:
 * a TypeError, ERR_INVALID_ARG_TYPE, or ERR_INVALID_ARG_VALUE for a value of
 * the right type that is out of range.
 * @param {string} name
 * @param {string} expected
 * @param {unknown} value
 * @param {boolean} [typeFits]
 * @returns {TypeError & {code: string}}
 */
function badArgument(name, expected, value, typeFits = false) {
    const shown = !typeFits ? kind(value) : typeof value === 'string' ? JSON.stringify(value) : String(value);
    const err = new TypeError(`hotkey-reporter: ${name} must be ${expected}, not ${shown}`);
    err.code = typeFits ? 'ERR_INVALID_ARG_VALUE' : 'ERR_INVALID_ARG_TYPE';
    return err;
}

/** A failure of the helper's set-up: it ended, or said what it never says, before it answered. */
const setupFailed = (message) => new HotkeyError('SETUP_FAILED', message);

module.exports = { ERRORS, X11_UNDER_WAYLAND, APP_ID_UNKNOWN, HotkeyError, setupFailed, kind, badArgument };
