'use strict';
// What the app tells the desktop's portal under Wayland, checked by the
// helper's own rules before anything starts: the app id, which names the
// app as its .desktop file does, and each hotkey's description, which the
// desktop shows beside the shortcut. A description the helper would call
// invalid would end it, and every hotkey with it.

const { badArgument } = require('./errors.js');

/** The environment variable that gives the app id: the app's, not a hotkey's, so it is given once. */
const APP_ID_VARIABLE = 'HOTKEY_REPORTER_APP_ID';

const APP_ID_RULE = "an app id, the basename of the app's .desktop file, such as org.example.PushToTalk " +
    '(two or more elements joined by dots, each of letters, digits, _ and -, none starting with a digit; ' +
    '255 characters at most)';
const DESCRIPTION_RULE = 'a text to show beside the shortcut: 1 to 255 bytes of UTF-8 with no control character';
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
 * the helper drops them; undefined for none. A TypeError for anything the
 * helper would not show: too long, a control character (a tab inside
 * too), or a string with half a surrogate pair, which is no UTF-8.
 * @param {unknown} value
 * @returns {string | undefined}
 */
function descriptionOf(value) {
    if (value === undefined) return undefined;
    if (typeof value !== 'string') throw badArgument('options.description', DESCRIPTION_RULE, value);
    const text = value.replace(/^[ \t]+|[ \t]+$/g, '');
    if (!text || /[\p{Cc}\p{Cs}]/u.test(text) || Buffer.byteLength(text) > MAX_DESCRIPTION_BYTES)
        throw badArgument('options.description', DESCRIPTION_RULE, value, true);
    return text;
}

module.exports = { APP_ID_VARIABLE, checkAppId, appIdOf, descriptionOf };
