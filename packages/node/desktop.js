'use strict';
// What the app tells the desktop's portal under Wayland, checked by the
// helper's own rules before anything starts: the app id, which names the
// app as its .desktop file does, and each hotkey's description, which the
// desktop shows beside the shortcut. A description the helper would call
// invalid would end it, and every hotkey with it. And what the desktop's
// answers mean: the portal's refusals of an add, and the trigger it bound.

const { HotkeyError, badArgument } = require('./errors.js');
const {
    REFUSED_PORTAL_DECLINED, REFUSED_PORTAL_FAILED, REFUSED_PORTAL_NO_APP_ID, REFUSED_PORTAL_NOT_BOUND,
    CONFIGURE_NOT_OFFERED, CONFIGURE_NO_SESSION, CONFIGURE_NOT_PORTAL,
} = require('./protocol.js');

/** The environment variable that gives the app id: the app's, not a hotkey's, so it is given once. */
const APP_ID_VARIABLE = 'HOTKEY_REPORTER_APP_ID';

const APP_ID_RULE = "an app id, the basename of the app's .desktop file, such as org.example.PushToTalk " +
    '(two or more elements joined by dots, each of letters, digits, _ and -, none starting with a digit; ' +
    '255 characters at most)';
const DESCRIPTION_RULE = 'a text to show beside the shortcut: 1 to 255 bytes of UTF-8 with no control character ' +
    'but a tab, which is a blank';
const MAX_DESCRIPTION_BYTES = 255;

/**
 * Whether `id` is an app id as the helper takes it (`--app-id`): a D-Bus-style
 * name, ASCII alone, so its length is its size in bytes.
 * @param {unknown} id
 * @returns {boolean}
 */
function isAppId(id) {
    return typeof id === 'string' && id.length <= 255 && /^[A-Za-z_-][\w-]*(\.[A-Za-z_-][\w-]*)+$/.test(id);
}

/**
 * `id`, or a TypeError ERR_INVALID_ARG_VALUE when it is no app id.
 * @param {string} id
 * @param {string} name what the message calls it
 * @returns {string}
 */
function checkAppId(id, name) {
    if (!isAppId(id)) throw badArgument(name, APP_ID_RULE, id, true);
    return id;
}

/**
 * The app id that `env` gives in HOTKEY_REPORTER_APP_ID (empty is none), checked.
 * @param {Record<string, string | undefined>} env
 * @returns {string | undefined}
 */
function appIdOf(env) {
    const id = env[APP_ID_VARIABLE];
    return id ? checkAppId(id, APP_ID_VARIABLE) : undefined;
}

/**
 * The description as the add command sends it, blanks around it dropped as
 * the helper drops them; undefined for none. A tab inside is a blank, which
 * the helper keeps, as any blank inside. A TypeError for anything the helper
 * would not show: too long, another control character, or a string with
 * half a surrogate pair, which is no UTF-8.
 * @param {unknown} value
 * @returns {string | undefined}
 */
function descriptionOf(value) {
    if (value === undefined) return undefined;
    if (typeof value !== 'string') throw badArgument('options.description', DESCRIPTION_RULE, value);
    const text = value.replace(/^[ \t]+|[ \t]+$/g, '');
    if (!text || /[^\P{Cc}\t]|\p{Cs}/u.test(text) || Buffer.byteLength(text) > MAX_DESCRIPTION_BYTES)
        throw badArgument('options.description', DESCRIPTION_RULE, value, true);
    return text;
}

// The portal's refusals of an add, by ERROR. What 1 and 4 mean differs by
// desktop: GNOME asks the user in a dialog, where the user may cancel or
// leave a shortcut out; KDE Plasma asks no one and binds what its global
// shortcuts (kglobalaccel) can take, so a 4 there is a key another shortcut
// holds, or a shortcut it did not take at all.
const PORTAL_REFUSALS = {
    [REFUSED_PORTAL_DECLINED]: (key) => new HotkeyError('DECLINED', `${key} was declined: the user did not allow it ` +
        "in the desktop's dialog (error 1), such as GNOME's Global Shortcuts dialog cancelled or closed. Register it " +
        'again to ask once more, or pick another combination.'),
    [REFUSED_PORTAL_FAILED]: (key) => new HotkeyError('PORTAL_FAILED', "the desktop's GlobalShortcuts portal failed " +
        `to bind ${key} (error 2). Try again; should it go on failing, the desktop portal (xdg-desktop-portal and ` +
        'its backend) is at fault.'),
    [REFUSED_PORTAL_NO_APP_ID]: (key) => new HotkeyError('NO_APP_ID', `the desktop portal refused ${key}: it gives ` +
        'global shortcuts only to an app that says who it is, as xdg-desktop-portal 1.21 and later do, and GNOME ' +
        "binds nothing for an app without one (error 3). Give the app's id, the basename of its " +
        '.desktop file (such as org.example.PushToTalk for org.example.PushToTalk.desktop), in ' +
        `${APP_ID_VARIABLE}, or to the command as --app-id.`),
    [REFUSED_PORTAL_NOT_BOUND]: (key) => new HotkeyError('DECLINED', `${key} was not bound: the desktop answered ` +
        'without it (error 4). On KDE Plasma another global shortcut holds its key there, or Plasma did not take ' +
        'the shortcut; on GNOME the user left it out in the dialog, or it clashes with a shortcut of the desktop. ' +
        "Pick another combination, or bind it in the desktop's settings (KDE: System Settings, Shortcuts)."),
};

/**
 * What a refusal through the portal means, or null for an ERROR that is not the portal's own.
 * @param {string} key
 * @param {string} error the refusal's ERROR, as it came
 * @returns {HotkeyError | null}
 */
function portalRefusal(key, error) {
    const refusal = Object.hasOwn(PORTAL_REFUSALS, error) ? PORTAL_REFUSALS[error] : null;
    return refusal && refusal(key);
}

/**
 * The trigger a `trigger ID TEXT` line gives, from its bytes as they came
 * (latin1): UTF-8 text, which the helper cuts at a character's boundary.
 * @param {string} bytes
 * @returns {string}
 */
function triggerOf(bytes) {
    return Buffer.from(bytes, 'latin1').toString('utf8');
}

// Why configureShortcuts() cannot show the desktop's settings, by the ERROR
// of `unconfigurable ERROR`: what the app does instead.
const NO_HOTKEY = () => new HotkeyError('NOT_CONFIGURABLE', 'configureShortcuts(): no hotkey of this app is ' +
    "registered yet, so the desktop has none of its shortcuts to show (error 7). Register one first; the desktop's " +
    'settings then list every hotkey the app has registered.');
const UNCONFIGURABLE = {
    [CONFIGURE_NOT_OFFERED]: () => new HotkeyError('NOT_CONFIGURABLE', "configureShortcuts(): this desktop's " +
        'GlobalShortcuts portal is older than version 2, which brought ConfigureShortcuts (xdg-desktop-portal 1.20 ' +
        "and older have version 1; error 6). Show the app's own key picker instead, or tell the user where the " +
        "desktop's shortcut settings are (KDE: System Settings, Shortcuts)."),
    [CONFIGURE_NO_SESSION]: NO_HOTKEY,
    [CONFIGURE_NOT_PORTAL]: () => new HotkeyError('NOT_CONFIGURABLE', 'configureShortcuts(): these hotkeys are ' +
        "Windows' or X11's own, which no desktop settings hold (error 8). Let the user pick the key in the app's " +
        'own key picker, and register() that one.'),
    [REFUSED_PORTAL_FAILED]: () => new HotkeyError('PORTAL_FAILED', "configureShortcuts(): the desktop's " +
        'GlobalShortcuts portal failed to show its shortcut settings (error 2). Try again; should it go on failing, ' +
        'the desktop portal (xdg-desktop-portal and its backend) is at fault.'),
};

/**
 * Why configureShortcuts() failed: by the ERROR of `unconfigurable ERROR`;
 * for `null`, no hotkey of the app registered yet, or with `portal` false
 * hotkeys that would not go through the portal; and with `older`, the
 * helper program there, which is older than configure.
 * @param {string | null} error
 * @param {boolean} [portal]
 * @param {string} [older]
 * @returns {HotkeyError}
 */
function unconfigurable(error, portal = true, older = undefined) {
    if (older) {
        return new HotkeyError('NOT_CONFIGURABLE', `configureShortcuts(): the helper ${older} is older than ` +
            "hotkey-reporter 3.4's and cannot ask the desktop for its settings. binaryPath and HOTKEY_REPORTER_BINARY " +
            'must name a helper of 3.4 or later for that; the hotkeys go on.');
    }
    if (error === null) return portal ? NO_HOTKEY() : UNCONFIGURABLE[CONFIGURE_NOT_PORTAL]();
    const reason = Object.hasOwn(UNCONFIGURABLE, error) ? UNCONFIGURABLE[error] : UNCONFIGURABLE[REFUSED_PORTAL_FAILED];
    return reason();
}

module.exports = { APP_ID_VARIABLE, checkAppId, appIdOf, descriptionOf, portalRefusal, triggerOf, unconfigurable };
