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
