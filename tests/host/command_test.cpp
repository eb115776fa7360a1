// The serve form's command reader, a byte at a time: what each line reads
// as, field by field, which the replies on Windows only hint at.
#include "command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string line;  // without its LF
    int kind;
    unsigned id, vk, mods;
    std::string description;
};
Case Add(std::string line, unsigned id, unsigned vk, unsigned mods, std::string description = "")
{
    return {line, COMMAND_ADD, id, vk, mods, description};
}
Case Remove(std::string line, unsigned id) { return {line, COMMAND_REMOVE, id, 0, 0, ""}; }
Case Configure(std::string line) { return {line, COMMAND_CONFIGURE, 0, 0, 0, ""}; }
Case Invalid(std::string line) { return {line, COMMAND_INVALID, 0, 0, 0, ""}; }

std::string Escaped(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes.substr(0, 60)) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        out += c >= 0x20 && c < 0x7f ? std::string(1, (char)c) : hex;
    }
    return out + (bytes.size() > 60 ? "... (" + std::to_string(bytes.size()) + " bytes)" : "");
}

TEST(CommandReader, EachLineReadsAsItsCommand)
{
    const std::string many(100000, ' ');
    const Case cases[] = {
        Add("add 1 65 0", 1, 65, 0),
        Add("add 49151 254 16399", 49151, 254, 16399),
        Add("add 1 1 16384", 1, 1, 16384),
        Add("add 2 66 16385", 2, 66, 16385),
        Add("add 0007 0065 0002", 7, 65, 2),
        Add(" \tadd \t 12\t\t66  6 \t", 12, 66, 6),
        Add("add 3 65 1\r", 3, 65, 1),
        Add("add" + many + "7 65 0", 7, 65, 0),
        Add(many + "add 7 65 0" + many, 7, 65, 0),
        Add("add 8 65 " + std::string(100000, '0') + "4", 8, 65, 4),
        // A description: the rest of the line, blanks inside kept, around dropped.
        Add("add 1 65 0 0", 1, 65, 0, "0"),
        Add("add 1 65 0 Push to talk", 1, 65, 0, "Push to talk"),
        Add("add 1 65 0 \t two  blanks\tand a tab \t\r", 1, 65, 0, "two  blanks\tand a tab"),
        Add("add 1 65 0 add 2 66 0", 1, 65, 0, "add 2 66 0"),
        Add("add 1 65 0 Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac \xf0\x9f\x8e\xa4",
            1, 65, 0,
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac \xf0\x9f\x8e\xa4"),
        Add("add 1 65 0 " + std::string(255, 'd') + many, 1, 65, 0, std::string(255, 'd')),
        Add("add 1 65 0 " + std::string(253, 'd') + "\xc3\xa9", 1, 65, 0, std::string(253, 'd') + "\xc3\xa9"),
        Remove("remove 1", 1),
        Remove("remove 49151", 49151),
        Remove("\tremove  000000000000000000000049151 \r", 49151),
        Configure("configure"),
        Configure(" \tconfigure\t \r"),
        Configure(many + "configure" + many),

        // Nothing, or blanks.
        Invalid(""),
        Invalid("\r"),
        Invalid(many),
        // Words: lower case, whole, and only these three.
        Invalid("ADD 1 65 0"),
        Invalid("Remove 1"),
        Invalid("ad 1 65 0"),
        Invalid("adds 1 65 0"),
        Invalid("add1 65 0"),
        Invalid("removes 1"),
        Invalid("removeremove 1"),
        Invalid("Configure"),
        Invalid("configur"),
        Invalid("configures"),
        Invalid("configureconfigure"),
        Invalid(std::string(100000, 'a') + " 1 65 0"),
        Invalid("list"),
        Invalid("1 65 0"),
        // Fields: as many as the word takes.
        Invalid("add"),
        Invalid("add 1"),
        Invalid("add 1 65"),
        Invalid("remove"),
        Invalid("remove 1 1"),
        Invalid("configure 1"),
        Invalid("configure configure"),
        // Numbers: plain decimal digits.
        Invalid("add +1 65 0"),
        Invalid("add -1 65 0"),
        Invalid("add 0x41 65 0"),
        Invalid("add 1 65 1.0"),
        Invalid("add 1 65 1e0"),
        Invalid("add 1x 65 0"),
        Invalid("remove \xef\xbc\x91"),  // a fullwidth 1
        // Ranges, and nothing wraps back into them.
        Invalid("add 0 65 0"),
        Invalid("remove 0"),
        Invalid("add 49152 65 0"),
        Invalid("remove 65543"),                 // 7 in 16 bits
        Invalid("remove 4294967297"),            // 1 in 32 bits
        Invalid("remove 18446744073709551617"),  // 1 in 64 bits
        Invalid("remove " + std::string(100000, '9')),
        Invalid("add 1 0 0"),
        Invalid("add 1 255 0"),
        Invalid("add 1 321 0"),  // 65 in 8 bits
        Invalid("add 1 65 16"),
        Invalid("add 1 65 32768"),
        Invalid("add 1 65 16400"),
        Invalid("add 1 65 65538"),  // 2 in 16 bits
        // Control characters, a CR anywhere but last, other blanks.
        Invalid(std::string("add 1 65 0\0", 11)),
        Invalid(std::string("add\0 1 65 0", 11)),
        Invalid("add\x01 1 65 0"),
        Invalid("add 1 65 0\x7f"),
        Invalid("add 1 65 0\x1b"),
        Invalid("add 1\r 65 0"),
        Invalid("\radd 1 65 0"),
        Invalid("add 1 65 0\r\r"),
        Invalid("add 1 65 0\r "),
        Invalid("add\v1 65 0"),
        Invalid("add\f1 65 0"),
        Invalid("add\xa0"
                "1 65 0"),
        Invalid("add\xc2\xa0"
                "1 65 0"),
        Invalid(std::string(100000, 'x')),
        // Descriptions: at most 255 bytes, UTF-8 with no control character, an add's alone.
        Invalid("add 1 65 0 " + std::string(256, 'd')),
        Invalid("add 1 65 0 " + std::string(254, 'd') + "\xc3\xa9"),
        Invalid("add 1 65 0 " + std::string(200, 'd') + many + "d"),
        Invalid("add 1 65 0 Push\x01to talk"),
        Invalid("add 1 65 0 Push to talk\x7f"),
        Invalid("add 1 65 0 Push\rto talk"),
        Invalid("add 1 65 0 \xff"),
        Invalid("add 1 65 0 \xc0\xaf"),          // an overlong /
        Invalid("add 1 65 0 \xe0\x80\xaf"),      // an overlong / in three
        Invalid("add 1 65 0 \xed\xa0\x80"),      // a surrogate
        Invalid("add 1 65 0 \xf4\x90\x80\x80"),  // past U+10FFFF
        Invalid("add 1 65 0 \xbf"),              // a continuation alone
        Invalid("add 1 65 0 caf\xc3"),           // cut at the end
        Invalid("add 1 65 0 caf\xc3 x"),         // cut by a blank
        Invalid("remove 1 Push to talk"),
        Invalid("configure Push to talk"),
        Invalid("configure\x01"),
        Invalid("add 1 65 Push to talk"),
    };

    // One reader for every line: what a bad line leaves must not reach the next.
    CommandReader reader;
    ResetCommandReader(&reader);
    for (const Case &c : cases) {
        SCOPED_TRACE(Escaped(c.line));
        Command command;
        command.kind = -1;
        size_t early = 0;
        for (unsigned char b : c.line)
            early += ReadCommandByte(&reader, b, &command);
        EXPECT_EQ(early, 0u) << "a command before the LF";
        ASSERT_TRUE(ReadCommandByte(&reader, '\n', &command));
        EXPECT_EQ(command.kind, c.kind);
        if (c.kind != COMMAND_INVALID) {
            EXPECT_EQ(command.id, c.id);
        }
        if (c.kind == COMMAND_ADD) {
            EXPECT_EQ(command.vk, c.vk);
            EXPECT_EQ(command.mods, c.mods);
            EXPECT_EQ(Escaped(std::string(command.description, command.descriptionLength)), Escaped(c.description));
            EXPECT_LE(command.descriptionLength, (unsigned)COMMAND_MAX_DESCRIPTION);
        }
    }
}

TEST(CommandReader, TheLastLineWithoutItsLfIsACommandAtTheEnd)
{
    struct EndCase {
        std::string input;  // the whole input, up to its end
        int kind;           // the command at the end; -1: none
        unsigned id;
        std::string description;
    };
    const EndCase cases[] = {
        {"add 1 65 0", COMMAND_ADD, 1, ""},
        {"remove 1\nadd 2 66 0 Push\tto talk", COMMAND_ADD, 2, "Push\tto talk"},
        {"remove 3\r", COMMAND_REMOVE, 3, ""},
        {"add 4 65 0\nremove 4", COMMAND_REMOVE, 4, ""},
        {"remove 4\nconfigure \r", COMMAND_CONFIGURE, 0, ""},
        // Any byte after the last LF makes a line, and such a line may be invalid.
        {"add 5 65 0\n ", COMMAND_INVALID, 0, ""},
        {"add 5 65 0\n\r", COMMAND_INVALID, 0, ""},
        {"add 5 65", COMMAND_INVALID, 0, ""},
        {"add 5 65 0 caf\xc3", COMMAND_INVALID, 0, ""},
        // Nothing after the last LF, or nothing at all: no command.
        {"add 6 65 0\n", -1, 0, ""},
        {"", -1, 0, ""},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(Escaped(c.input));
        CommandReader reader;
        ResetCommandReader(&reader);
        Command command;
        for (unsigned char b : c.input)
            ReadCommandByte(&reader, b, &command);
        command.kind = -1;
        bool got = FinishCommandInput(&reader, &command);
        EXPECT_EQ(got, c.kind != -1);
        EXPECT_EQ(command.kind, c.kind);
        if (c.kind != COMMAND_INVALID && c.kind != -1) {
            EXPECT_EQ(command.id, c.id);
        }
        if (c.kind == COMMAND_ADD) {
            EXPECT_EQ(Escaped(std::string(command.description, command.descriptionLength)), Escaped(c.description));
        }
        // Finished once: the reader starts afresh.
        EXPECT_FALSE(FinishCommandInput(&reader, &command));
    }
}

}  // namespace
