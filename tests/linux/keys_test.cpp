// The docs' table of keys on Linux is the program's own: every VK and its
// keysym, runs of both written as one row.
#include "keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Hex(unsigned vk)
{
    char text[8];
    snprintf(text, sizeof text, "0x%02X", vk);
    return text;
}

// A name without the number or the one letter that counts in a run: XK_F, XK_KP_, XK_.
std::string Stem(const std::string &name)
{
    size_t end = name.find_last_not_of("0123456789");
    if (end + 1 < name.size())
        return name.substr(0, end + 1);
    return name.size() > 4 && name[name.size() - 2] == '_' ? name.substr(0, name.size() - 1) : name;
}

// The rows as the docs write them, from the program's table: a run of
// letters, digits or numbered keys in one row.
std::string Rows()
{
    std::string rows = "| VK | keysym |\n|---|---|\n";
    for (unsigned i = 0; i < kVkKeysymCount;) {
        unsigned j = i;
        while (j + 1 < kVkKeysymCount && kVkKeysyms[j + 1].vk == kVkKeysyms[j].vk + 1 &&
               kVkKeysyms[j + 1].keysym == kVkKeysyms[j].keysym + 1 &&
               Stem(kVkKeysyms[j + 1].name) == Stem(kVkKeysyms[i].name))
            ++j;
        if (j - i >= 2) {
            rows += "| " + Hex(kVkKeysyms[i].vk) + "–" + Hex(kVkKeysyms[j].vk) + " | `" + kVkKeysyms[i].name + "`–`" +
                    kVkKeysyms[j].name + "` |\n";
        } else {
            j = i;
            rows += "| " + Hex(kVkKeysyms[i].vk) + " | `" + kVkKeysyms[i].name + "` |\n";
        }
        i = j + 1;
    }
    return rows;
}

TEST(Keys, TheDocsTableIsTheProgramsOwn)
{
    std::ifstream file(HOTKEY_PROTOCOL_MD);
    ASSERT_TRUE(file) << HOTKEY_PROTOCOL_MD;
    std::stringstream text;
    text << file.rdbuf();
    const std::string begin = "<!-- linux keys: written from src/linux/keys.cpp -->\n",
                      end = "<!-- end of linux keys -->";
    std::string doc = text.str();
    size_t from = doc.find(begin), to = doc.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    from += begin.size();
    EXPECT_EQ(doc.substr(from, to - from), Rows()) << "docs/PROTOCOL.md, between the markers, should read:\n" << Rows();
}

TEST(Keys, EachVkOnceAndEveryKeysymKnown)
{
    for (unsigned i = 0; i < kVkKeysymCount; ++i) {
        SCOPED_TRACE(Hex(kVkKeysyms[i].vk));
        EXPECT_NE(kVkKeysyms[i].keysym, 0u);
        EXPECT_EQ(KeysymOfVk(kVkKeysyms[i].vk), kVkKeysyms[i].keysym) << "given twice";
        if (i > 0)
            EXPECT_GT(kVkKeysyms[i].vk, kVkKeysyms[i - 1].vk) << "in order";
    }
    for (unsigned vk : {0u, 1u, 0x15u, 0xFEu, 0xFFu, 300u})
        EXPECT_EQ(KeysymOfVk(vk), 0u) << vk;
}

}  // namespace
