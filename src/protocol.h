// The words of main2's protocol, named once for the helper and for every
// C++ program here that talks to it. Callers rely on these bytes: they
// never change.
#pragma once

// The class of the hidden window, by which a caller finds it.
#define MAIN2_CLASS "WindowClass"

// The one-key form: one status line, then a line for every press.
#define LINE_REGISTERED "0"
#define LINE_REFUSED "-1"
#define LINE_NO_CLASS "-2"
#define LINE_PRESS "786"

// The MODS bits of both forms, Windows' own MOD_ values, which callers write
// on every platform.
#define MODS_ALT 0x0001
#define MODS_CONTROL 0x0002
#define MODS_SHIFT 0x0004
#define MODS_WIN 0x0008
#define MODS_NOREPEAT 0x4000
#define MODS_KNOWN (MODS_ALT | MODS_CONTROL | MODS_SHIFT | MODS_WIN | MODS_NOREPEAT)

// The ERROR of "refused ID ERROR" on Linux: X's own BadAccess when another
// client holds the combination (or this helper does), and one above every X
// error code when the keyboard map in force has no key for the VK or for a
// modifier the MODS ask for. On Windows ERROR is GetLastError()'s.
#define REFUSED_X_TAKEN 10
#define REFUSED_X_NO_KEY 256
// Under Wayland, through the desktop's GlobalShortcuts portal: the user
// declined (the portal's own answer 1), the portal failed (its answer 2, or
// an error of the call), it refused a session to a program with no app id,
// and it answered but bound this shortcut not.
#define REFUSED_PORTAL_DECLINED 1
#define REFUSED_PORTAL_FAILED 2
#define REFUSED_PORTAL_NO_APP_ID 3
#define REFUSED_PORTAL_NOT_BOUND 4
// The ERROR of "lost ID ERROR" under Wayland besides those: the desktop
// closed the portal session that held the hotkey.
#define REFUSED_PORTAL_CLOSED 5
// The ERROR of "unconfigurable ERROR" besides REFUSED_PORTAL_FAILED (the
// call failed): the portal's GlobalShortcuts is older than version 2, which
// brought ConfigureShortcuts; no hotkey is bound through the portal yet, so
// there is no session to configure; the hotkeys are X11 grabs or Windows'
// RegisterHotKey, which no desktop settings hold.
#define CONFIGURE_NOT_OFFERED 6
#define CONFIGURE_NO_SESSION 7
#define CONFIGURE_NOT_PORTAL 8

// On Linux, the environment variable that forces the serve form's way:
// the desktop portal, or X11 grabs, whatever the session.
#define BACKEND_VARIABLE "MAIN2_BACKEND"
#define BACKEND_PORTAL "portal"
#define BACKEND_X11 "x11"

// The one line on standard error there can be: a Wayland session whose
// desktop has no GlobalShortcuts portal, where the hotkeys go through
// XWayland's grabs, which some compositors pass on and others do not.
#define WARNING_X11_UNDER_WAYLAND                                                                                      \
    "x11-under-wayland: this Wayland desktop offers no GlobalShortcuts portal; the hotkeys are X11 grabs "             \
    "through XWayland, which may see keys only while one of the app's own windows has focus\n"

// The line on standard error when the portal's Registry (1.19 and later)
// refuses the app id, for want of the app's .desktop file: the portal then
// goes on as for a program without an app id. The app id, the portal's
// reason, the app id.
#define WARNING_APP_ID_UNKNOWN                                                                                         \
    "app-id-unknown: the desktop portal refused the app id %s (%s); install %s.desktop in an applications folder "     \
    "(~/.local/share/applications or /usr/share/applications): until then the portal takes the app for one "           \
    "without an app id\n"

// On Linux, what comes on standard error before "-2" when there is no
// display to connect to: this, then the cause, one line (PROTOCOL.md lists
// the causes), such as "no-display: the X server at :1 refused the
// connection: Authorization required, but no authorization protocol specified".
#define CAUSE_NO_DISPLAY "no-display: "

// The serve form: its argument, the words of its commands, and the first
// word of each line it writes.
#define SERVE_ARGUMENT "--serve"
// After it, optionally: the app's identity, which the desktop portal asks for.
#define APP_ID_ARGUMENT "--app-id"
#define WORD_ADD "add"
#define WORD_REMOVE "remove"
// Asks the desktop to show its own settings for the app's shortcuts
// (GlobalShortcuts version 2's ConfigureShortcuts), where the user may
// change the keys: answered "configured" once the desktop took the call, or
// "unconfigurable ERROR".
#define WORD_CONFIGURE "configure"
#define WORD_CONFIGURED "configured"
#define WORD_UNCONFIGURABLE "unconfigurable"
// The whole reply where that is all there is to say (Windows), its number spelt from CONFIGURE_NOT_PORTAL.
#define PROTOCOL_TEXT(x) #x
#define PROTOCOL_NUMBER(x) PROTOCOL_TEXT(x)
#define LINE_UNCONFIGURABLE_NOT_PORTAL WORD_UNCONFIGURABLE " " PROTOCOL_NUMBER(CONFIGURE_NOT_PORTAL) "\n"
#define WORD_REGISTERED "registered"
#define WORD_REFUSED "refused"
#define WORD_REMOVED "removed"
#define WORD_INVALID "invalid"
#define WORD_PRESS "press"
#define WORD_RELEASE "release"
// Event lines, never replies, as press and release are: the desktop's own
// words for the shortcut it bound for ID ("trigger ID TEXT"), a registered
// hotkey that stopped firing ("lost ID ERROR"), and one that fires again.
#define WORD_TRIGGER "trigger"
#define WORD_LOST "lost"
#define WORD_REGAINED "regained"
