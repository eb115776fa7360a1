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

// The serve form: its argument, the words of its commands, and the first
// word of each line it writes.
#define SERVE_ARGUMENT "--serve"
#define WORD_ADD "add"
#define WORD_REMOVE "remove"
#define WORD_REGISTERED "registered"
#define WORD_REFUSED "refused"
#define WORD_REMOVED "removed"
#define WORD_INVALID "invalid"
#define WORD_PRESS "press"
#define WORD_RELEASE "release"
