// What the Linux platform tests share: a helper started in its serve form,
// lines as they come on the wire, and key names.
#pragma once

#include "caller.h"
#include "protocol.h"

#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_XKB_KEYS
#include <X11/keysymdef.h>

#include <string>

namespace linux_tests {

using caller::Escaped;

// A line as it comes on the wire (LF alone), escaped.
inline std::string Wire(const std::string &text) { return text + "\\n"; }

inline std::string Add(int id, unsigned vk, unsigned mods)
{
    return std::string(WORD_ADD " ") + std::to_string(id) + " " + std::to_string(vk) + " " + std::to_string(mods) +
           "\n";
}

// main2 --serve on a pipe, with the expectations every test uses.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(helper.StartHelper({SERVE_ARGUMENT})); }

    // Writes `bytes` and expects the next line to be `reply`.
    void Expect(const std::string &bytes, const std::string &reply)
    {
        SCOPED_TRACE(Escaped(bytes.substr(0, 60)));
        ASSERT_TRUE(helper.Write(bytes));
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire(reply));
    }
    void Next(const std::string &line) { EXPECT_EQ(Escaped(helper.ReadLine()), Wire(line)); }

    // Ends its input and expects nothing more, then exit status 0.
    void ExpectEnd()
    {
        helper.CloseInput();
        EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
        EXPECT_TRUE(helper.AtEnd());
        int status = -1;
        ASSERT_TRUE(helper.WaitExit(status));
        EXPECT_EQ(status, 0);
    }

    caller::Helper helper;
};

}  // namespace linux_tests
