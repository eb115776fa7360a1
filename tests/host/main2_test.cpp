// main2.cpp run against the stand-in: the paths the real platform cannot be
// made to take, and every argument the program hands the platform.
#include "fake_win32.h"

#include <gtest/gtest.h>

#include <climits>

using fake::world;

namespace {

// Each test sets answers in the shared world, runs WinMain through RunWinMain, then compares what
// the world recorded. Where the message loop is reached, the script has to end in a quit or an
// error, or the loop asks for more than there is.
class Main2 : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    // Reset clears the flag, so this sees the last run only; a test that resets per case checks it
    // per case where it matters.
    void TearDown() override { EXPECT_FALSE(world.overran) << "GetMessageA called past the end of the script"; }
    HWND Hwnd() const { return world.window; }
};

using Calls = std::vector<std::string>;

TEST_F(Main2, ClassRefusedWritesMinusTwoAndEndsWithOne)
{
    world.classAtom = 0;
    fake::Run run = fake::RunWinMain("65");
    EXPECT_EQ(run.output, "-2\n");
    EXPECT_EQ(run.unflushed, "");
    EXPECT_EQ(run.exitStatus, 1);
    // The list is compared whole, so it also proves that no window, hotkey or message wait
    // followed the refusal.
    EXPECT_EQ(world.calls, (Calls{"LoadCursorA", "LoadIconA", "LoadIconA", "RegisterClassExA"}));
}

// Unlike a refused class, a refused window leaves no line: the caller can tell it only by exit
// status 1 with empty output.
TEST_F(Main2, WindowRefusedWritesNothingAndEndsWithOne)
{
    world.window = nullptr;
    fake::Run run = fake::RunWinMain("65");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.unflushed, "");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(world.calls, (Calls{"LoadCursorA", "LoadIconA", "LoadIconA", "RegisterClassExA", "CreateWindowExA"}));
}

TEST_F(Main2, CallsInOrderWithTheirArguments)
{
    world.script = {fake::Quit(0)};
    fake::Run run = fake::RunWinMain("65");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(world.calls, (Calls{"LoadCursorA", "LoadIconA", "LoadIconA", "RegisterClassExA", "CreateWindowExA",
                                  "ShowWindow", "RegisterHotKey", "GetMessageA"}));

    // Predefined cursor and icons: no module, resource number 32512.
    EXPECT_EQ(world.resourceNames, (Calls{"0:32512", "0:32512", "0:32512"}));

    const WNDCLASSEXA &wc = world.registered;
    EXPECT_EQ(wc.cbSize, sizeof(WNDCLASSEXA));
    EXPECT_EQ(wc.style, 0u);
    EXPECT_NE(wc.lpfnWndProc, nullptr);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hInstance, fake::Instance());
    ASSERT_EQ(world.iconsHandedOut.size(), 2u);
    // The handles are kept in the order of the LoadIconA calls, so the first one loaded must
    // become the large icon and the second the small one.
    EXPECT_EQ(wc.hIcon, world.iconsHandedOut[0]);
    EXPECT_EQ(wc.hIconSm, world.iconsHandedOut[1]);
    EXPECT_EQ(wc.hCursor, world.cursorHandedOut);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wc.hbrBackground), 6u);
    EXPECT_EQ(wc.lpszMenuName, nullptr);
    EXPECT_EQ(world.registeredName, "WindowClass");

    ASSERT_EQ(world.created.size(), 1u);
    const fake::CreateWindowArgs &cw = world.created[0];
    EXPECT_EQ(cw.exStyle, (DWORD)WS_EX_CLIENTEDGE);
    EXPECT_EQ(cw.className, "WindowClass");
    EXPECT_EQ(cw.windowName, "Caption");
    EXPECT_EQ(cw.style, (DWORD)WS_POPUP);
    EXPECT_EQ(cw.x, CW_USEDEFAULT);
    EXPECT_EQ(cw.y, CW_USEDEFAULT);
    EXPECT_EQ(cw.width, 1);
    EXPECT_EQ(cw.height, 1);
    EXPECT_EQ(cw.parent, nullptr);
    EXPECT_EQ(cw.menu, nullptr);
    EXPECT_EQ(cw.instance, fake::Instance());
    EXPECT_EQ(cw.param, nullptr);

    ASSERT_EQ(world.hotKeys.size(), 1u);
    EXPECT_EQ(world.hotKeys[0].hwnd, Hwnd());
    EXPECT_EQ(world.hotKeys[0].id, 1);
    // Only Ctrl: no MOD_NOREPEAT, so held keys keep reporting.
    EXPECT_EQ(world.hotKeys[0].modifiers, (UINT)MOD_CONTROL);
    EXPECT_EQ(world.hotKeys[0].vk, 65u);

    ASSERT_EQ(world.fetches.size(), 1u);
    // No window filter and a 0 to 0 range take every message of the thread, including those posted
    // with no window, which a filter on Hwnd() would leave in the queue.
    EXPECT_EQ(world.fetches[0].filter, nullptr);
    EXPECT_EQ(world.fetches[0].min, 0u);
    EXPECT_EQ(world.fetches[0].max, 0u);
}

TEST_F(Main2, HiddenOnceWhateverTheShowCommand)
{
    for (int show : {SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_SHOW, SW_SHOWDEFAULT, -1}) {
        SCOPED_TRACE("nCmdShow " + std::to_string(show));
        // Without a reset per pass the records would pile up, and the size checks of 1 would fail
        // from the second pass on.
        fake::Reset();
        world.script = {fake::Quit(0)};
        fake::RunWinMain("65", show);
        ASSERT_EQ(world.shown.size(), 1u);
        EXPECT_EQ(world.shown[0].first, Hwnd());
        EXPECT_EQ(world.shown[0].second, SW_HIDE);
        ASSERT_EQ(world.created.size(), 1u);
        EXPECT_EQ(world.created[0].style & WS_VISIBLE, 0u);
    }
}

TEST_F(Main2, StatusLineHasReachedTheReaderBeforeTheFirstWait)
{
    struct Case {
        BOOL hotKeyResult;
        const char *line;
    };
    for (const Case &c : {Case{1, "0\n"}, Case{0, "-1\n"}}) {
        SCOPED_TRACE(c.line);
        fake::Reset();
        world.hotKeyResult = c.hotKeyResult;
        // Refused or not, the loop runs and a hotkey message still counts.
        world.script = {fake::Message(Hwnd(), WM_HOTKEY, 1), fake::Quit(4)};
        fake::Run run = fake::RunWinMain("65");
        // The snapshot is taken as the first GetMessageA begins. Standard output is a
        // block-buffered pipe here, so a line left in the buffer would be missing from it.
        ASSERT_GE(world.outputAtFetch.size(), 1u);
        EXPECT_EQ(world.outputAtFetch[0], c.line);
        // 786 is WM_HOTKEY in decimal: 0x0312 = 3 * 256 + 18.
        EXPECT_EQ(run.output, std::string(c.line) + "786\n");
        EXPECT_EQ(run.unflushed, "");
        EXPECT_EQ(run.exitStatus, 4);
    }
}

TEST_F(Main2, KeyCodeFollowsAtoiAndClampsBeyondInt)
{
    struct Case {
        std::string tail;
        int key;
    };
    // Reading skips white space, takes one sign and stops at the first non-digit, so "+-5" and
    // "0x41" give 0. Values out of range clamp instead of wrapping: 4294967361 is 2^32 + 65 and
    // must not come out as 65. In the last tail, 32768 leading zeros must not count as overflow.
    const Case cases[] = {
        {"65", 65},
        {"   65", 65},
        {"\t71", 71},
        {"\n\v\f\r 72", 72},
        {"65abc", 65},
        {"0065", 65},
        {"+66", 66},
        {"-5", -5},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"+-5", 0},
        {"0x41", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967361", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
        {std::string(32768, '9'), INT_MAX},
        {std::string(32768, '0') + "70", 70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("tail \"" + c.tail.substr(0, 40) + "\"");
        fake::Reset();
        world.script = {fake::Quit(0)};
        fake::Run run = fake::RunWinMain(c.tail.c_str());
        ASSERT_EQ(world.hotKeys.size(), 1u);
        // vk is unsigned, so -5 is recorded as 4294967291; the cast brings it back for the
        // comparison.
        EXPECT_EQ((int)world.hotKeys[0].vk, c.key);
        EXPECT_EQ(run.output, "0\n");
    }
}

TEST_F(Main2, SecondArgumentIsTheModifiersReadStrictly)
{
    struct Case {
        std::string tail;
        int key;
        UINT modifiers;  // kRefused: exit status 2, nothing written, nothing registered
    };
    // Cannot clash with a real mask, as the accepted bits add up to at most 16399.
    constexpr UINT kRefused = 0xFFFFFFFF;
    // A missing second argument means Ctrl, while an explicit 0 means no modifier. A mask passes
    // only if each of its bits is a known one: 66 is 64 + 2 and is refused for the 64. 4294967298
    // is 2^32 + 2 and 18446744073709551618 is 2^64 + 2; both would pass as 2 if the sum were cut
    // to 32 or 64 bits.
    const Case cases[] = {
        {"65", 65, MOD_CONTROL},
        {"65 0", 65, 0},
        {"65 1", 65, MOD_ALT},
        {"65 2", 65, MOD_CONTROL},
        {"65 4", 65, MOD_SHIFT},
        {"65 8", 65, MOD_WIN},
        {"65 16384", 65, MOD_NOREPEAT},
        {"75 6", 75, MOD_CONTROL | MOD_SHIFT},
        {"65 15", 65, MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN},
        {"65 16399", 65, MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN | MOD_NOREPEAT},
        {"65 0004", 65, MOD_SHIFT},
        {"  65\t 4 \t", 65, MOD_SHIFT},
        // The first argument keeps its lenient reading.
        {"65abc 4", 65, MOD_SHIFT},
        {"- 5", 0, MOD_ALT | MOD_SHIFT},
        {"65 66", 65, kRefused},
        {"65 16", 65, kRefused},
        {"65 32", 65, kRefused},
        {"65 32768", 65, kRefused},
        {"65 16400", 65, kRefused},
        {"65 4294967298", 65, kRefused},
        {"65 18446744073709551618", 65, kRefused},
        {"65 x", 65, kRefused},
        {"65 4x", 65, kRefused},
        {"65 0x4", 65, kRefused},
        {"65 -2", 65, kRefused},
        {"65 +2", 65, kRefused},
        {"65 1.5", 65, kRefused},
        {"65 \"4\"", 65, kRefused},
        {"65 4 2", 65, kRefused},
        {"65 4 x", 65, kRefused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("tail \"" + c.tail + "\"");
        fake::Reset();
        world.script = {fake::Quit(0)};
        fake::Run run = fake::RunWinMain(c.tail.c_str());
        // A refused tail leaves hotKeys empty, so the case has to end here: the size assertion
        // below would fail and abandon the rest of the table.
        if (c.modifiers == kRefused) {
            EXPECT_EQ(run.exitStatus, 2);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.unflushed, "");
            EXPECT_EQ(world.calls, Calls{}) << "nothing is set up for a wrong tail";
            continue;
        }
        ASSERT_EQ(world.hotKeys.size(), 1u);
        EXPECT_EQ((int)world.hotKeys[0].vk, c.key);
        EXPECT_EQ(world.hotKeys[0].modifiers, c.modifiers);
        EXPECT_EQ(run.output, "0\n");
        EXPECT_EQ(run.exitStatus, 0);
    }
}

TEST_F(Main2, LoopDispatchesInOrderUntilQuitOrError)
{
    struct Case {
        const char *what;
        std::deque<fake::Step> script;
        int exitStatus;
        std::vector<UINT> dispatched;
    };
    // The exit status is the record's wParam cut to an int: 0x100000007 gives 7 and 0xFFFFFFFF
    // gives -1. An error ends the loop as quit does, with whatever wParam the record then holds: 0
    // if no message was fetched, 42 from the last message, or the 13 stored by the failing call.
    const Case cases[] = {
        {"quit carries the status", {fake::Quit(7)}, 7, {}},
        {"messages in order, then quit",
         {fake::Message(Hwnd(), 0x000F), fake::Message(nullptr, 0x0400, 9), fake::Message(Hwnd(), WM_CLOSE),
          fake::Message(Hwnd(), WM_DESTROY), fake::Quit(5)},
         5,
         {0x000F, 0x0400, WM_CLOSE, WM_DESTROY}},
        // clang-format off
        {"any result above zero is a message", {[] { fake::Step s = fake::Message(nullptr, 0x0401); s.result = 2; return s; }(), fake::Quit(0)}, 0, {0x0401}},
        // clang-format on
        {"quit code cut to 32 bits", {fake::Quit((WPARAM)0x100000007ull)}, 7, {}},
        {"quit code 0xFFFFFFFF", {fake::Quit(0xFFFFFFFFu)}, -1, {}},
        {"quit code 0x80000000", {fake::Quit(0x80000000u)}, INT_MIN, {}},
        {"error with nothing ever stored", {fake::Fail()}, 0, {}},
        {"error leaves the last message's wParam", {fake::Message(nullptr, 0x0400, 42), fake::Fail()}, 42, {0x0400}},
        {"error that stores into the record", {fake::FailStoring(13)}, 13, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        world.script = c.script;
        fake::Run run = fake::RunWinMain("65");
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(world.dispatched, c.dispatched);
        EXPECT_EQ(world.translated, c.dispatched);
        // An empty script means each step was used up, and overran that a further one was asked
        // for; together they pin the loop's end to the last step.
        EXPECT_TRUE(world.script.empty()) << "the loop stopped early";
        EXPECT_FALSE(world.overran) << "the loop went on after the end";
        EXPECT_EQ(run.output, "0\n") << "only WM_HOTKEY writes";
    }
}

TEST_F(Main2, WndProcWritesOnlyForHotKeyAndReturnsTheDefault)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char *line;
    };
    // A real WM_HOTKEY packs the modifiers in the low word of lParam and the key in the high word:
    // 0x00410002 is Ctrl with key 65. The messages one below and one above show that the match is
    // exact.
    const Case cases[] = {
        {WM_HOTKEY, 1, 0x00410002, "786\n"},
        {WM_HOTKEY, 0, 0, "786\n"},
        {WM_HOTKEY, 0xBFFF, -1, "786\n"},  // any id, any parameters: whoever posted it
        {WM_CLOSE, 0, 0, ""},
        {WM_DESTROY, 0, 0, ""},
        {0x000F, 0, 0, ""},
        {WM_HOTKEY - 1, 1, 0, ""},
        {WM_HOTKEY + 1, 1, 0, ""},
        {0x0400, 3, 4, ""},
    };
    // Built from the table in order, so entry i of each per-dispatch record belongs to cases[i].
    std::deque<fake::Step> script;
    for (const Case &c : cases)
        script.push_back(fake::Message(Hwnd(), c.message, c.wParam, c.lParam));
    script.push_back(fake::Quit(0));
    world.script = script;

    fake::Run run = fake::RunWinMain("65");
    // Hotkey messages count here too: each message has to reach DefWindowProcA exactly once. The
    // sizes are asserted first because the loop indexes both vectors.
    ASSERT_EQ(world.defCalls.size(), std::size(cases));
    ASSERT_EQ(world.outputAfterDispatch.size(), std::size(cases));
    std::string expected = "0\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("message " + std::to_string(c.message));
        // Grows with the output: the status line and one 786 after the first message, three of
        // them after the third, then unchanged, because the later cases add nothing.
        expected += c.line;
        // Flushed by the time the procedure returns, not at some later write.
        EXPECT_EQ(world.outputAfterDispatch[i], expected);
        const fake::DefCall &def = world.defCalls[i];
        EXPECT_EQ(def.hwnd, Hwnd());
        EXPECT_EQ(def.message, c.message);
        EXPECT_EQ(def.wParam, c.wParam);
        EXPECT_EQ(def.lParam, c.lParam);
        // The procedure has to hand back DefWindowProcA's result unchanged, for hotkeys as well.
        EXPECT_EQ(world.dispatchResults[i], def.result);
    }
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.exitStatus, 0);
}

}  // namespace
