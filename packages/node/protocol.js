'use strict';
// The words of main2's protocol that the package speaks, each under the name
// the helper's own source gives it (src/protocol.h), where a test holds them
// to it: the serve form's arguments, commands, replies and events, the line
// it writes when it cannot start, the MODS bits, the ERRORs of its refusals
// and losses, and on Linux the variable that forces its way and the start of
// the starts of the lines it writes under Wayland when it goes through X11
// grabs, and when the portal refused the app id.

/** The serve form's arguments. */
const SERVE_ARGUMENT = '--serve';
const APP_ID_ARGUMENT = '--app-id';

/** Its commands, its replies, and its events. */
const WORD_ADD = 'add';
const WORD_REMOVE = 'remove';
const WORD_CONFIGURE = 'configure';
const WORD_CONFIGURED = 'configured';
const WORD_UNCONFIGURABLE = 'unconfigurable';
const WORD_REGISTERED = 'registered';
const WORD_REFUSED = 'refused';
const WORD_REMOVED = 'removed';
const WORD_INVALID = 'invalid';
const WORD_PRESS = 'press';
const WORD_RELEASE = 'release';
const WORD_TRIGGER = 'trigger';
const WORD_LOST = 'lost';
const WORD_REGAINED = 'regained';

/** Its first line when it cannot start: on Windows its window class was refused, on Linux no X display. */
const LINE_NO_CLASS = '-2';

/** The MODS bits: Windows' MOD_ values, on every platform. */
const MODS_ALT = 0x0001;
const MODS_CONTROL = 0x0002;
const MODS_SHIFT = 0x0004;
const MODS_WIN = 0x0008;
const MODS_NOREPEAT = 0x4000;

/**
 * The ERROR of `refused ID ERROR` and `lost ID ERROR` on Linux, as decimal
 * text, as it comes on the line: X's BadAccess, no key in the keyboard map;
 * through the portal the user declined, the portal failed, no app id, not
 * bound, and the desktop closed the session. On Windows ERROR is GetLastError()'s.
 */
const REFUSED_X_TAKEN = 10;
const REFUSED_X_NO_KEY = 256;
const REFUSED_PORTAL_DECLINED = 1;
const REFUSED_PORTAL_FAILED = 2;
const REFUSED_PORTAL_NO_APP_ID = 3;
const REFUSED_PORTAL_NOT_BOUND = 4;
const REFUSED_PORTAL_CLOSED = 5;

/**
 * The ERROR of `unconfigurable ERROR` besides REFUSED_PORTAL_FAILED: the
 * portal's GlobalShortcuts is older than version 2, no hotkey is bound
 * through the portal yet, and the hotkeys are X11 grabs or Windows'.
 */
const CONFIGURE_NOT_OFFERED = 6;
const CONFIGURE_NO_SESSION = 7;
const CONFIGURE_NOT_PORTAL = 8;

/** On Linux: the variable that forces the serve form's way, and its values. */
const BACKEND_VARIABLE = 'MAIN2_BACKEND';
const BACKEND_PORTAL = 'portal';
const BACKEND_X11 = 'x11';

/**
 * On Linux, how the line on its standard error begins that says why there
 * is no X display, before its "-2": the cause comes after it.
 */
const CAUSE_NO_DISPLAY = 'no-display: ';

/**
 * How its line on standard error begins when under Wayland it found no
 * portal and went through X11 grabs (the start of WARNING_X11_UNDER_WAYLAND).
 */
const X11_UNDER_WAYLAND_START = 'x11-under-wayland:';

/**
 * How its line on standard error begins when through the portal the
 * Registry refused the app id, for want of its .desktop file (the start of
 * WARNING_APP_ID_UNKNOWN): the app id, the portal's reason and the fix follow.
 */
const APP_ID_UNKNOWN_START = 'app-id-unknown:';

module.exports = {
    SERVE_ARGUMENT, APP_ID_ARGUMENT, WORD_ADD, WORD_REMOVE, WORD_CONFIGURE, WORD_CONFIGURED, WORD_UNCONFIGURABLE,
    WORD_REGISTERED, WORD_REFUSED, WORD_REMOVED, WORD_INVALID,
    WORD_PRESS, WORD_RELEASE, WORD_TRIGGER, WORD_LOST, WORD_REGAINED, LINE_NO_CLASS, MODS_ALT, MODS_CONTROL, MODS_SHIFT,
    MODS_WIN, MODS_NOREPEAT, REFUSED_X_TAKEN, REFUSED_X_NO_KEY, REFUSED_PORTAL_DECLINED, REFUSED_PORTAL_FAILED,
    REFUSED_PORTAL_NO_APP_ID, REFUSED_PORTAL_NOT_BOUND, REFUSED_PORTAL_CLOSED, CONFIGURE_NOT_OFFERED,
    CONFIGURE_NO_SESSION, CONFIGURE_NOT_PORTAL, BACKEND_VARIABLE, BACKEND_PORTAL,
    BACKEND_X11, CAUSE_NO_DISPLAY, X11_UNDER_WAYLAND_START, APP_ID_UNKNOWN_START,
};
