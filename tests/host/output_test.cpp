// The lines both programs write, formatted by hand: every number a line can
// carry comes out as the decimal it is, and each line is written whole, in
// the C runtime's mode of the descriptor, whatever the pipe takes at a time.
#include "fake_win32.h"

#include "output.h"

#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <io.h>
#include <string>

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
        fake::Reset();
        fake::Run run = fake::RunWithOutput(c.write);
        EXPECT_EQ(run.output, c.line);
        EXPECT_EQ(run.unflushed, "");
    }
}

TEST(Output, EachLineWholeInTheModeOfTheDescriptorWhateverThePipeTakes)
{
    using fake::world;
    struct Case {
        const char *what;
        int mode;
        std::deque<DWORD> taken;  // what each WriteFile takes, at most
        bool fails;
        const char *wire;
        int naps;  // waits for a full pipe
    };
    const Case cases[] = {
        {"binary, as Node.js hands it over", _O_BINARY, {}, false, "registered 12\n", 0},
        {"text, the runtime's own", _O_TEXT, {}, false, "registered 12\r\n", 0},
        // PIPE_NOWAIT: a write takes what fits, nothing while the pipe is full.
        {"a byte at a time", _O_TEXT, std::deque<DWORD>(15, 1), false, "registered 12\r\n", 0},
        {"full twice, then parts", _O_BINARY, {0, 0, 5, 0, 3}, false, "registered 12\n", 3},
        {"the CR taken, its LF not yet", _O_TEXT, {14, 0}, false, "registered 12\r\n", 1},
        // Nobody reads it: nothing, and no wait.
        {"a failed write", _O_TEXT, {}, true, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        world.stdoutMode = c.mode;
        world.writesTaken = c.taken;
        world.writesFail = c.fails;
        fake::Run run = fake::RunWithOutput([] { WriteEvent("registered", 12); });
        EXPECT_EQ(run.output, c.wire);
        EXPECT_EQ(world.naps, c.naps);
        EXPECT_EQ(world.stdoutMode, c.mode) << "the descriptor's mode is left as it was";
    }
    // A line longer than a piece of the writer's: every byte, each LF with its CR.
    fake::Reset();
    world.stdoutMode = _O_TEXT;
    const std::string lines(400, '\n');
    fake::Run run = fake::RunWithOutput([&lines] { WriteLine(lines.c_str()); });
    std::string wire;
    for (int i = 0; i < 400; ++i)
        wire += "\r\n";
    EXPECT_EQ(run.output, wire);
}

}  // namespace
