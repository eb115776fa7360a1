// The serve form's commands, read from standard input a byte at a time.
//
// Nothing here touches the platform: the reader is a pure function of the
// bytes it is fed, so the host tests and the fuzzer run the very code the
// exe does. It keeps a few words of state, and an add's description of at
// most COMMAND_MAX_DESCRIPTION bytes, whatever the length of a line.
#pragma once

#include <stddef.h>

enum CommandKind { COMMAND_INVALID, COMMAND_ADD, COMMAND_REMOVE, COMMAND_CONFIGURE };

// The ids RegisterHotKey leaves to an application.
#define COMMAND_MAX_ID 0xBFFF
// The longest description an add may carry, in bytes of UTF-8.
#define COMMAND_MAX_DESCRIPTION 255

struct Command {
    int kind;
    unsigned id;    // 1..COMMAND_MAX_ID for add and remove; 0 for configure
    unsigned vk;    // 1..254, add only
    unsigned mods;  // MOD_ bits, add only
    // add only: the rest of the line after MODS, its blanks before and after
    // dropped (a tab inside is a blank, and kept); valid UTF-8 with no other
    // control character; "" when there is none.
    unsigned descriptionLength;
    char description[COMMAND_MAX_DESCRIPTION + 1];
};

struct CommandReader {
    bool begun;       // a byte of this line has come
    unsigned fields;  // fields begun on this line
    bool inField;     // the last byte was part of a field
    bool bad;         // the line can no longer be a command
    bool cr;          // the last byte was a CR, allowed only before the LF
    char word[9];     // the first field, while it is short enough to be a word
    unsigned wordLength;
    unsigned long value;  // the field being read, as a number; capped, never wraps
    unsigned long numbers[3];
    bool inDescription;                         // past an add's MODS, from its first byte that is no blank
    unsigned blanks;                            // the blanks at the description's end so far
    bool blanksLost;                            // blanks that did not fit: anything but more blanks makes it too long
    unsigned char utf8Left, utf8Low, utf8High;  // continuation bytes to come, and the next one's range
    unsigned descriptionLength;
    char description[COMMAND_MAX_DESCRIPTION];
};

void ResetCommandReader(CommandReader *reader);

// Takes one byte of input. At a LF it stores the line's command in *command,
// resets for the next line and returns true; otherwise returns false.
bool ReadCommandByte(CommandReader *reader, unsigned char c, Command *command);

// The input has ended: a last line that came without its LF is a command as
// if the LF had come. Stores it in *command and returns true; false when
// the input ended with a LF, or had nothing.
bool FinishCommandInput(CommandReader *reader, Command *command);
