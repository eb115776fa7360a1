// The trigger line's TEXT from the desktop's description of a shortcut: one
// line, at most TRIGGER_TEXT_MAX bytes, never cut inside a character.
#include "linux/portal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const std::string &in, size_t size = TRIGGER_TEXT_MAX + 1)
{
    char out[TRIGGER_TEXT_MAX + 1];
    TriggerText(in.c_str(), out, size);
    return out;
}

TEST(TriggerText, OneLineCutAtACharacter)
{
    const std::string a(TRIGGER_TEXT_MAX, 'a');
    const struct {
        const char *what;
        std::string in, out;
    } cases[] = {
        {"as the desktop said it", "Ctrl+Shift+K", "Ctrl+Shift+K"},
        {"GNOME's words", "Press F9", "Press F9"},
        {"control bytes are blanks",
         "a\tb\nc\rd\x1f"
         "e\x7f",
         "a b c d e "},
        {"nothing", "", ""},
        {"the longest whole", a, a},
        {"longer: cut", a + "bcd", a},
        {"a character that fits", a.substr(2) + "\xc3\xa9", a.substr(2) + "\xc3\xa9"},
        {"a character that does not fit, left out whole", a.substr(1) + "\xc3\xa9", a.substr(1)},
        {"four bytes, one short", a.substr(3) + "\xf0\x9f\x8e\xa4", a.substr(3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(c.in), c.out);
    }
    // A smaller buffer cuts sooner, still at a character.
    EXPECT_EQ(Text("ab\xc3\xa9", 4), "ab");
}

}  // namespace
