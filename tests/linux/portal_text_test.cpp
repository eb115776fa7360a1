// The portal's texts: the trigger line's TEXT from the desktop's
// description of a shortcut (one line, at most TRIGGER_TEXT_MAX bytes,
// never cut inside a character), and the names a shortcut is asked for by.
#include "linux/portal_text.h"

#include "protocol.h"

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

TEST(Names, TheXdgTriggerAndTheNameAUserKnows)
{
    const struct {
        unsigned vk, mods;
        const char *trigger, *name;
    } cases[] = {
        {'K', MODS_CONTROL | MODS_SHIFT, "CTRL+SHIFT+k", "Ctrl+Shift+K"},
        // In one order whatever the bits: Ctrl, Alt, Shift, the logo key.
        {0x70, MODS_WIN | MODS_SHIFT | MODS_ALT | MODS_CONTROL, "CTRL+ALT+SHIFT+LOGO+F1", "Ctrl+Alt+Shift+Super+F1"},
        // No-repeat changes what is reported, not the combination.
        {'A', MODS_ALT | MODS_NOREPEAT, "ALT+a", "Alt+A"},
        {'7', 0, "7", "7"},
        // The keysym's own name: only a small first letter is made capital.
        {0x20, MODS_CONTROL, "CTRL+space", "Ctrl+Space"},
        {0x0D, 0, "Return", "Return"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trigger);
        char trigger[64], name[64];
        ASSERT_TRUE(Names(c.vk, c.mods, trigger, sizeof trigger, name, sizeof name));
        EXPECT_STREQ(trigger, c.trigger);
        EXPECT_STREQ(name, c.name);
    }
    char trigger[64] = "x", name[64] = "x";
    EXPECT_FALSE(Names(0xFF, MODS_CONTROL, trigger, sizeof trigger, name, sizeof name)) << "a VK with no keysym";
    // Too small a buffer cuts the names short, and still ends them.
    char small[6];
    ASSERT_TRUE(Names('K', MODS_CONTROL | MODS_SHIFT, small, sizeof small, name, sizeof name));
    EXPECT_STREQ(small, "CTRL+");
}

}  // namespace
