// The arguments of both programs, read by one set of rules: on Linux as
// argv gives them, on Windows as the command-line tail splits.
//
//   VK [MODS]                   the one-key form
//   --serve [--app-id APP_ID]   the serve form
//
// Anything else ends the program with exit status 2 before it sets anything up.
#pragma once

#include <stddef.h>

// One argument: `length` bytes at `text`. On Windows it lies in the tail,
// so it ends at a blank or at the tail's end, not at a NUL of its own.
struct Argument {
    const char *text;
    size_t length;
};

// More than either form takes: a tail with this many is wrong whatever it says.
#define MAX_ARGUMENTS 4

// What the arguments ask for.
struct Arguments {
    bool serve;
    // The serve form's app id, NULL for none: on Linux argv's own, ending at
    // its NUL; the Windows program checks it and has no use for it.
    const char *appId;
    int keyVal;     // the one-key form's key code, by atoi's rules
    unsigned mods;  // its MOD_ bits: MODS_CONTROL when none are given
};

// Splits a command-line tail into its arguments at blanks outside double
// quotes, the quotes kept, as Windows programs read a tail; at most
// MAX_ARGUMENTS of them. Returns how many it stored.
int SplitTail(const char *tail, Argument *args);

// Reads `n` arguments into *arguments; false when they make neither form,
// for which the program ends with exit status 2.
bool ReadArguments(const Argument *args, int n, Arguments *arguments);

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

// The modifier argument, the `length` bytes at `arg`, read strictly, since
// a mistake there must not register another combination than the caller
// meant: decimal digits, then only blanks, and only MODS_KNOWN bits (Wine,
// for one, registers bits that Windows refuses). False for anything else.
bool ReadModifiers(const char *arg, size_t length, unsigned *mods);
