'use strict';
// A registered hotkey as the app holds it, and the app's table of the
// combinations it holds, by which isRegistered() and unregister(key) find a
// Hotkey however its key is spelt.
const { EventEmitter } = require('events');
const { HotkeyError } = require('./errors.js');
const {
    REFUSED_X_TAKEN, REFUSED_X_NO_KEY, REFUSED_PORTAL_DECLINED, REFUSED_PORTAL_FAILED, REFUSED_PORTAL_NOT_BOUND,
    REFUSED_PORTAL_CLOSED,
} = require('./protocol.js');

// "vk modifiers" -> the Hotkey of this process that holds that combination.
const held = new Map();
const combination = ({ vk, modifiers }) => `${vk} ${modifiers}`;

// Why a registered hotkey stopped firing, by the ERROR of its `lost` line.
const LOSSES = {
    [REFUSED_X_NO_KEY]: (key) => new HotkeyError('NO_KEY', `${key} no longer fires: the new keyboard layout has no ` +
        'key for it, or none for one of its modifiers (error 256). It fires again once a layout has it.'),
    [REFUSED_X_TAKEN]: (key) => new HotkeyError('TAKEN', `${key} no longer fires: on the new keyboard layout its ` +
        'combination is held by another X client (error 10). It fires again once a layout gives it back.'),
    [REFUSED_PORTAL_CLOSED]: (key) => new HotkeyError('SESSION_CLOSED', `${key} no longer fires: the desktop closed ` +
        'the portal session that held it (error 5). Unregister it and register it again to ask the desktop anew.'),
    // Under the portal, a later add's bind that left it out, and binding it again alone that did too.
    [REFUSED_PORTAL_DECLINED]: (key) => new HotkeyError('DECLINED', `${key} no longer fires: binding it again, the ` +
        "desktop's dialog was declined (error 1). A later register() binds it again with the new hotkey."),
    [REFUSED_PORTAL_FAILED]: (key) => new HotkeyError('PORTAL_FAILED', `${key} no longer fires: the desktop's ` +
        'GlobalShortcuts portal failed to bind it again (error 2). A later register() binds it again with the new hotkey.'),
    [REFUSED_PORTAL_NOT_BOUND]: (key) => new HotkeyError('DECLINED', `${key} no longer fires: the desktop bound it ` +
        'again without it (error 4), as when the user left it out in its dialog. A later register() binds it again ' +
        'with the new hotkey.'),
};

/**
 * Why a hotkey stopped firing, from the ERROR of its `lost` line: NO_KEY,
 * TAKEN, SESSION_CLOSED, or under the portal DECLINED or PORTAL_FAILED;
 * another ERROR is TAKEN, naming it.
 * @param {string} key
 * @param {string} error
 * @returns {HotkeyError}
 */
function lostError(key, error) {
    if (Object.hasOwn(LOSSES, error)) return LOSSES[error](key);
    return new HotkeyError('TAKEN', `${key} no longer fires: the system took it away (error ${error}).`);
}

/**
 * One registered hotkey. Events: 'press' for every press (key repeats too,
 * unless repeat: false), 'release' once its key is up after a press;
 * 'change' (trigger) when the desktop tells which shortcut it bound for it,
 * and again on each change; 'lost' (HotkeyError) when it stops firing while
 * still registered, and 'regained' when it fires again; and 'exit' (code,
 * signal) once it is no longer active: (null, null) when the app
 * unregistered it, the helper's exit status or signal when the helper ended
 * first.
 */
class Hotkey extends EventEmitter {
    #record;

    constructor(record, parsed, pid) {
        super();
        /** Normalised, e.g. 'Ctrl+Shift+K' ('Ctrl+0x5D' for a code without a name); register() takes it back. */
        this.key = parsed.key;
        /** Its virtual-key code. */
        this.vk = parsed.vk;
        /** The MOD_ bits it was registered with, without MOD_NOREPEAT: Alt 1, Ctrl 2, Shift 4, Win (Super) 8. */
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
     * The shortcut the desktop bound for it, as the desktop names it
     * ('Ctrl+Shift+K', 'Press F9'), under Wayland through the portal; null
     * until the desktop has said (never on Windows and X11).
     * @returns {string | null}
     */
    get trigger() {
        return this.#record.trigger;
    }

    /**
     * Why it no longer fires while still registered, a HotkeyError (NO_KEY,
     * TAKEN, SESSION_CLOSED, DECLINED, PORTAL_FAILED); null while it fires.
     * @returns {HotkeyError | null}
     */
    get lost() {
        return this.#record.lost;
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

module.exports = { Hotkey, held, combination, lostError };
