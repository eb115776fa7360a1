'use strict';
// A registered hotkey as the app holds it, and the app's table of the
// combinations it holds, by which isRegistered() and unregister(key) find a
// Hotkey however its key is spelt.
const { EventEmitter } = require('events');

// "vk modifiers" -> the Hotkey of this process that holds that combination.
const held = new Map();
const combination = ({ vk, modifiers }) => `${vk} ${modifiers}`;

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
     * Frees the combination; resolves once it is free and 'exit' has come.
     * No 'press' or 'release' comes after the call. Calling it again is harmless.
     * @returns {Promise<void>}
     */
    unregister() {
        return this.#record.helper.remove(this.#record);
    }
}

module.exports = { Hotkey, held, combination };
