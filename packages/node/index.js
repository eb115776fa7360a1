'use strict';
// System-wide hotkeys on Windows and on Linux (X11, and Wayland through the
// desktop's portal), named as Electron's accelerators. The package carries a
// small helper program for each platform (platform.js); one helper process
// holds every hotkey of the app (helper.js), so there is no native module,
// and it loads in Node.js and in Electron's main process alike.

const { parse, keyCode } = require('./keys.js');
const { HotkeyError, badArgument } = require('./errors.js');
const { held, combination } = require('./hotkey.js');
const { Helper, STATUS_TIMEOUT_MS } = require('./helper.js');
const { platform, programPath } = require('./platform.js');
const { appIdOf, descriptionOf, unconfigurable } = require('./desktop.js');

// The longest delay setTimeout keeps.
const MAX_TIMEOUT_MS = 2 ** 31 - 1;

// The options every call that talks to a helper takes, checked: timeoutMs (its default filled in) and binaryPath.
function helperOptions(options) {
    if (options != null && (typeof options !== 'object' || Array.isArray(options)))
        throw badArgument('options', 'an object', options);
    const { timeoutMs = STATUS_TIMEOUT_MS, binaryPath } = options || {};
    if (typeof timeoutMs !== 'number' || !(timeoutMs > 0 && timeoutMs <= MAX_TIMEOUT_MS)) {
        throw badArgument('options.timeoutMs', `a number of milliseconds above 0, up to ${MAX_TIMEOUT_MS}`, timeoutMs,
            typeof timeoutMs === 'number');
    }
    if (binaryPath !== undefined && (typeof binaryPath !== 'string' || binaryPath === ''))
        throw badArgument('options.binaryPath', 'the path of a helper program', binaryPath, typeof binaryPath === 'string');
    return { timeoutMs, binaryPath };
}

/**
 * Registers a hotkey system-wide and resolves once the combination is this
 * app's. The first register() starts the helper that every hotkey of the
 * app shares; it ends when the last one is unregistered. `onPress` is
 * attached to the Hotkey's 'press' event. Under Wayland, through the
 * desktop's portal, it resolves once the desktop has answered, which may
 * be after the user's answer in a dialog: no time-out applies there. The
 * app id the portal knows the app by is HOTKEY_REPORTER_APP_ID, read when
 * a helper starts. Every failure of the hotkey rejects with a HotkeyError,
 * whose `code` says which (after a TIMEOUT that helper has been ended, and
 * its other hotkeys with it); a wrong onPress, option or
 * HOTKEY_REPORTER_APP_ID rejects with a TypeError before anything starts,
 * as Node's own functions do (`code` ERR_INVALID_ARG_TYPE, or
 * ERR_INVALID_ARG_VALUE for a value of the right type but out of range).
 * @param {number|string} key an accelerator, e.g. 'CmdOrCtrl+Shift+K' or 'F9'
 *   (F9 alone; '0x41' A alone); or a number, a virtual-key code, which means
 *   Ctrl + that code
 * @param {(() => void) | null} [onPress]
 * @param {{timeoutMs?: number, binaryPath?: string, repeat?: boolean, description?: string}} [options]
 *   timeoutMs: how long to wait for the helper's answer, in ms (5000);
 *   binaryPath: the helper program for this platform, main2.exe on Windows
 *   (3.0 or later) or main2 on Linux (3.2 or later): by default the bundled
 *   one, or HOTKEY_REPORTER_BINARY; each path gets a helper of its own;
 *   repeat: false for one press per hold instead of one per key repeat (true);
 *   description: what the desktop shows beside the shortcut under Wayland
 *   (the combination's name without one), 1 to 255 bytes of UTF-8
 * @returns {Promise<Hotkey>}
 */
async function register(key, onPress, options) {
    const parsed = parse(key);
    if (onPress != null && typeof onPress !== 'function') throw badArgument('onPress', 'a function', onPress);
    const { timeoutMs, binaryPath } = helperOptions(options);
    const { repeat = true, description } = options || {};
    if (typeof repeat !== 'boolean') throw badArgument('options.repeat', 'true or false', repeat);
    const text = descriptionOf(description);
    const appId = appIdOf(process.env);
    const here = platform();
    return Helper.for(programPath(here, binaryPath), here, appId).add(parsed, repeat, onPress, timeoutMs, text);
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
 * Opens the desktop's own settings for the app's hotkeys, where the user may
 * change their keys (a "Change shortcut…" button): under Wayland, through a
 * desktop portal that has GlobalShortcuts version 2 (KDE Plasma opens System
 * Settings' Shortcuts page for the app, GNOME its dialog of the app's
 * shortcuts). Resolves once the desktop took the call, which it answers at
 * once; a key the user then picks comes as the Hotkey's 'change' event. It
 * asks the helper the app's hotkeys already use (the same binaryPath), in
 * turn after their commands, and starts none. Rejects with HotkeyError
 * 'NOT_CONFIGURABLE' where there is nothing to show: the portal is older than
 * version 2, no hotkey is registered yet, or the hotkeys are X11's or
 * Windows' (the app then shows its own key picker); 'PORTAL_FAILED' if the
 * portal's call failed. timeoutMs applies as register()'s does: not through
 * the portal, where the helper bounds the desktop's call itself.
 * @param {{timeoutMs?: number, binaryPath?: string}} [options]
 * @returns {Promise<void>}
 */
async function configureShortcuts(options) {
    const { timeoutMs, binaryPath } = helperOptions(options);
    const here = platform();
    const helper = Helper.serving(programPath(here, binaryPath));
    if (!helper) throw unconfigurable(null, here.session(process.env).portal);
    return helper.configure(timeoutMs);
}

/**
 * Unregisters every hotkey of this process and ends its helpers; resolves
 * once they have exited. A register() still waiting for its answer rejects
 * with SETUP_FAILED.
 * @returns {Promise<void>}
 */
function unregisterAll() {
    return Helper.endAll();
}

module.exports = {
    register, unregister, unregisterAll, configureShortcuts, parse, keyCode, isRegistered, HotkeyError,
};
