// Many presses and messages, a reader that stalls and one that goes away.
// The figures (counts, longest wait for a line) go to the test log.
#include "edge_common.h"

#include <stdio.h>

using caller::Escaped;
using caller::Helper;
using caller::StartOptions;
using namespace edge;

namespace {

constexpr WORD kPressesKey = 'O';
constexpr WORD kPostsKey = 'P';
constexpr WORD kStallKey = 'Q';
constexpr WORD kGoneKey = 'R';
// Held by the test itself: once its press comes back, every press sent before it has been handled.
constexpr WORD kBarrierKey = VK_F9;

// Input is handled in order, so when our own hotkey's message arrives,
// every press sent before it has become a message in the helper's queue.
class InputBarrier {
public:
    InputBarrier() : hold_(kBarrierKey, 2) {}
    bool held() const { return hold_.held(); }
    bool Pass() const
    {
        MSG msg;
        return caller::PressCtrl(kBarrierKey) && caller::WaitThreadMessage(WM_HOTKEY, msg);
    }

private:
    caller::HeldHotkey hold_;
};

// Reads `count` lines, each of which must be a whole "786" line; returns how many were.
int ReadPressLines(Helper &helper, int count, double &longestMs)
{
    int good = 0;
    for (int i = 0; i < count; ++i) {
        Stopwatch wait;
        std::string line = helper.ReadLine();
        double ms = wait.Ms();
        if (ms > longestMs)
            longestMs = ms;
        if (Escaped(line) != kPress) {
            ADD_FAILURE() << "line " << i + 1 << ": " << Escaped(line);
            break;
        }
        ++good;
    }
    return good;
}

TEST(Load, ThousandPressesGiveThousandLines)
{
    const int presses = 1000;
    InputBarrier barrier;
    ASSERT_TRUE(barrier.held());
    Helper helper;
    ASSERT_TRUE(helper.StartKey(std::to_string(kPressesKey)));
    ASSERT_EQ(Escaped(helper.ReadLine()), kZero);

    Stopwatch all;
    ASSERT_TRUE(caller::PressCtrl(kPressesKey, presses));
    ASSERT_TRUE(barrier.Pass());
    double longest = 0;
    int lines = ReadPressLines(helper, presses, longest);
    printf("presses sent %d, lines received %d, longest wait for a line %.1f ms, all in %.0f ms\n", presses, lines,
           longest, all.Ms());
    EXPECT_EQ(lines, presses);
    // None extra: everything it wrote before the quit is read to the end.
    QuitAndExpectEnd(helper, 0);
}

TEST(Load, FiveThousandPostedHotkeysGiveFiveThousandLines)
{
    const int posts = 5000;
    Helper helper;
    ASSERT_TRUE(helper.StartKey(std::to_string(kPostsKey)));
    ASSERT_EQ(Escaped(helper.ReadLine()), kZero);
    HWND hwnd = helper.Window();
    ASSERT_NE(hwnd, nullptr);

    Stopwatch all;
    double longest = 0;
    int lines = 0, refused = 0;
    for (int i = 0; i < posts; ++i) {
        while (!PostMessageA(hwnd, WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL, kPostsKey))) {
            // A full queue is the platform's limit: drain a line, then post again.
            ASSERT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_QUOTA);
            ASSERT_LT(lines, i) << "queue full with no line to wait for";
            ++refused;
            ASSERT_EQ(ReadPressLines(helper, 1, longest), 1);
            ++lines;
        }
    }
    lines += ReadPressLines(helper, posts - lines, longest);
    printf("posts sent %d (refused for a full queue %d), lines received %d, longest wait for a line %.1f ms, "
           "all in %.0f ms\n",
           posts, refused, lines, longest, all.Ms());
    EXPECT_EQ(lines, posts);
    QuitAndExpectEnd(helper, 0);
}

TEST(Load, ReaderThatStallsTwoSecondsGetsEveryLine)
{
    // A small pipe, so the helper's writes block well within the stall.
    StartOptions options;
    options.pipeBuffer = 256;
    InputBarrier barrier;
    ASSERT_TRUE(barrier.held());
    Helper helper;
    ASSERT_TRUE(helper.StartKey(std::to_string(kStallKey), options));
    ASSERT_EQ(Escaped(helper.ReadLine()), kZero);

    // The stall is the scenario, not a wait for output: two seconds of
    // presses, a few every 20 ms, and no reading.
    int presses = 0;
    Stopwatch stall;
    while (stall.Ms() < 2000) {
        ASSERT_TRUE(caller::PressCtrl(kStallKey, 5));
        presses += 5;
        Sleep(20);
    }
    ASSERT_TRUE(barrier.Pass());
    DWORD waiting = helper.BytesWaiting();

    double longest = 0;
    Stopwatch after;
    int lines = ReadPressLines(helper, presses, longest);
    printf("stalled %.0f ms: presses sent %d, bytes waiting in the pipe %lu, lines received %d, "
           "longest wait for a line %.1f ms, all read in %.0f ms\n",
           stall.Ms(), presses, waiting, lines, longest, after.Ms());
    EXPECT_EQ(lines, presses);
    QuitAndExpectEnd(helper, 0);
}

TEST(Load, ANoWaitPipeThatFillsStillGetsEveryLineWhole)
{
    // A caller may hand over its pipe in PIPE_NOWAIT mode: a write then
    // takes what fits, or nothing. Unread, the pipe fills in the middle of
    // the replies; every one of them must still come, whole and in order.
    StartOptions options;
    options.pipeBuffer = 256;
    options.inputPipe = true;
    options.outputNoWait = true;
    Helper helper;
    ASSERT_TRUE(helper.Start(caller::Quoted(caller::HelperPath()) + " --serve", options));
    std::string commands, replies;
    // More replies than the pipe holds, and fewer commands than the helper
    // queues, so that the write of them all returns while nobody reads.
    for (int i = 1; i <= 20; ++i) {
        std::string id = std::to_string(i);
        commands += "add " + id + " 117 6\nremove " + id + "\n";  // Ctrl+Shift+F6
        replies += "registered " + id + "\r\nremoved " + id + "\r\n";
    }
    ASSERT_TRUE(helper.Write(commands));
    // Full: less room left than a line needs.
    Stopwatch full;
    while (helper.BytesWaiting() + sizeof "registered 20\r\n" <= options.pipeBuffer && full.Ms() < caller::kDeadlineMs)
        Sleep(1);
    ASSERT_GT(helper.BytesWaiting() + sizeof "registered 20\r\n", options.pipeBuffer) << "the pipe never filled";
    helper.CloseInput();
    EXPECT_EQ(Escaped(helper.ReadToEnd()), Escaped(replies));
    DWORD exitCode = 99;
    ASSERT_TRUE(helper.WaitExit(exitCode));
    EXPECT_EQ(exitCode, 0u);
}

TEST(Load, ReaderThatGoesAwayLeavesItRunningUntilTheQuit)
{
    struct Case {
        const char *what;
        int pressesBeforeClose;  // enough to fill the small pipe: the helper is then blocked writing
    };
    const Case cases[] = {{"closed while idle", 0}, {"closed while the pipe is full", 200}};
    InputBarrier barrier;
    ASSERT_TRUE(barrier.held());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StartOptions options;
        options.pipeBuffer = 256;
        Helper helper;
        ASSERT_TRUE(helper.StartKey(std::to_string(kGoneKey), options));
        ASSERT_EQ(Escaped(helper.ReadLine()), kZero);
        if (c.pressesBeforeClose) {
            ASSERT_TRUE(caller::PressCtrl(kGoneKey, c.pressesBeforeClose));
            ASSERT_TRUE(barrier.Pass());
        }
        helper.CloseReader();

        ASSERT_TRUE(caller::PressCtrl(kGoneKey, 20));
        ASSERT_TRUE(barrier.Pass());
        // Answering a sent message means every press before it has been handled.
        ASSERT_TRUE(helper.WaitIdle()) << "the helper stopped handling messages";
        EXPECT_TRUE(helper.Running());
        EXPECT_FALSE(HasVisibleWindow(helper.processId()));
        EXPECT_FALSE(caller::CombinationFree(kGoneKey)) << "it let the combination go";

        ASSERT_TRUE(helper.PostQuit(6));
        DWORD exitCode = 0;
        ASSERT_TRUE(helper.WaitExit(exitCode));
        EXPECT_EQ(exitCode, 6u);
    }
}

}  // namespace
