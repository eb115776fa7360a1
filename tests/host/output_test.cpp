// The lines both programs write, formatted by hand: every number a line can
// carry comes out as the decimal it is, and each line is flushed whole.
#include "fake_win32.h"

#include "output.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Output, NumbersComeOutAsTheDecimalsTheyAre)
{
    struct Case {
        void (*write)();
        const char *line;
    };
    const Case cases[] = {
        {[] { WriteEvent("press", 1); }, "press 1\n"},
        {[] { WriteEvent("registered", 49151); }, "registered 49151\n"},
        {[] { WriteEvent("press", 0); }, "press 0\n"},
        // A hotkey message posted from outside may carry any id.
        {[] { WriteEvent("press", -1); }, "press -1\n"},
        {[] { WriteEvent("release", INT_MIN); }, "release -2147483648\n"},
        {[] { WriteEvent("removed", INT_MAX); }, "removed 2147483647\n"},
        {[] { WriteEvent("press", LONG_MIN); },
         LONG_MIN == INT_MIN ? "press -2147483648\n" : "press -9223372036854775808\n"},
        {[] { WriteRefused(3, 1409); }, "refused 3 1409\n"},
        {[] { WriteRefused(7, 0); }, "refused 7 0\n"},
        {[] { WriteRefused(49151, 0xFFFFFFFFUL); }, "refused 49151 4294967295\n"},
        {[] { WriteRefused(-5, ULONG_MAX); },
         ULONG_MAX == 0xFFFFFFFFUL ? "refused -5 4294967295\n" : "refused -5 18446744073709551615\n"},
        {[] { WriteLine("0\n"); }, "0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        fake::Run run = fake::RunWithOutput(c.write);
        EXPECT_EQ(run.output, c.line);
        EXPECT_EQ(run.unflushed, "");
    }
}

}  // namespace
