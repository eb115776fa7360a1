// The one-key form's two arguments, read by the same rules on both platforms.
#pragma once

#include <stddef.h>

// Whether `arg` is the serve form's argument: "--serve" and nothing more of
// that argument (it ends at `end` or at a blank).
bool IsServeArgument(const char *arg);

// Whether the `length` bytes at `id` are an app id as the desktop names an
// app by its .desktop file: a D-Bus-style name, elements of letters, digits,
// '_' and '-' joined by dots, at least two, none empty or starting with a
// digit, at most 255 bytes (org.example.App).
bool IsAppId(const char *id, size_t length);

// Whether the first argument, the `length` bytes at `arg`, is an option we
// do not know: "--" and more, quoted or not, but "--serve" itself (a
// mistyped --serve, or "--serve x" given as one argument). No caller means a
// hotkey on key code 0 by it.
bool IsUnknownOption(const char *arg, size_t length);

// The length of the first argument of a command-line tail: up to the first
// blank outside quotes, the quotes kept.
size_t FirstArgumentLength(const char *tail);

// The key code by atoi's rules: blanks skipped, a sign, the digits up to the
// first non-digit, 0 when there are none; but a number beyond an int is
// clamped instead of undefined.
int ReadKeyCode(const char *arg);

// The modifier argument, read strictly, since a mistake there must not
// register another combination than the caller meant: decimal digits, then
// only blanks to the end of `arg`, and only MODS_KNOWN bits (Wine, for one,
// registers bits that Windows refuses). False for anything else.
bool ReadModifiers(const char *arg, unsigned *mods);
