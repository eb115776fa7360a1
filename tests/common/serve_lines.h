// The serve form's command lines and the reply each gets, for the platform
// tests of both programs: one table, the platforms' differences in the row.
// Key 49 is '1'; MODS 5 is Alt+Shift.
#pragma once

namespace serve_lines {

struct Row {
    const char *line;
    const char *reply;
    const char *linuxReply;  // where Linux answers otherwise, else null
};

// clang-format off
const Row kRows[] = {
    {"add 7 49 5", "registered 7", nullptr},
    {"add 7 50 5", "invalid", nullptr},  // the id is in use
    {"remove 8", "invalid", nullptr},    // not in use
    {"remove 7", "removed 7", nullptr},
    {"remove 7", "invalid", nullptr},
    {"  add\t7 \t 49   5  \r", "registered 7", nullptr},  // blanks and a CR before the LF
    {"remove 0007", "removed 7", nullptr},
    // A description, which only the desktop portal shows.
    {"add 8 50 5 Push to talk", "registered 8", nullptr},
    {"remove 8", "removed 8", nullptr},
    // Hotkeys of Windows or X11 are in no desktop settings that could change them.
    {"configure", "unconfigurable 8", nullptr},
    {"add 8 50 5", "registered 8", nullptr},
    {" \tconfigure  \r", "unconfigurable 8", nullptr},
    {"remove 8", "removed 8", nullptr},
    {"configure 8", "invalid", nullptr},
    {"Configure", "invalid", nullptr},
    {"configures", "invalid", nullptr},
    // VK 254 and VK 1 (a mouse button) are no key of an X keyboard.
    {"add 49151 254 16399", "registered 49151", "refused 49151 256"},
    {"remove 49151", "removed 49151", "invalid"},
    {"add 1 1 0", "registered 1", "refused 1 256"},
    {"remove 1", "removed 1", "invalid"},
    {"", "invalid", nullptr},
    {"   ", "invalid", nullptr},
    {"ADD 7 49 5", "invalid", nullptr},
    {"Remove 7", "invalid", nullptr},
    {"list", "invalid", nullptr},
    {"add", "invalid", nullptr},
    {"add 7 49", "invalid", nullptr},
    {"add 7 49 5 Push\x01to talk", "invalid", nullptr},  // a control character in the description
    {"remove", "invalid", nullptr},
    {"remove 7 7", "invalid", nullptr},
    {"add +5 49 5", "invalid", nullptr},
    {"add -2 49 5", "invalid", nullptr},
    {"add 0x4B 49 5", "invalid", nullptr},
    {"add 5x 49 5", "invalid", nullptr},
    {"add 0 49 5", "invalid", nullptr},
    {"add 49152 49 5", "invalid", nullptr},
    {"add 7 0 5", "invalid", nullptr},
    {"add 7 255 5", "invalid", nullptr},
    {"add 7 49 16", "invalid", nullptr},
    {"add 7 49 32768", "invalid", nullptr},
    {"add 7 49 99999999999999999999", "invalid", nullptr},
    {"add 7\x01 49 5", "invalid", nullptr},
    {"add 7\r 49 5", "invalid", nullptr},
    {"add 7 49 5\r\r", "invalid", nullptr},
    {"add\xc2\xa0" "7 49 5", "invalid", nullptr},
};
// clang-format on

}  // namespace serve_lines
