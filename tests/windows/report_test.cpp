// The helper as a caller sees it: bytes on the pipe and the exit status.
#include "edge_common.h"

using caller::Escaped;
using caller::Helper;
using edge::QuitAndExpectEnd;

namespace {

// Each test takes its own key, so a helper left by one cannot answer another.
constexpr WORD kStatusKey = 'B';
constexpr WORD kPressKey = 'C';
constexpr WORD kOtherCombosKey = 'E';
constexpr WORD kOtherKey = 'F';
constexpr WORD kTakenKey = 'G';

TEST(Report, StatusLineIsExactlyZeroCrLfAndQuitCodeIsExitStatus)
{
    Helper helper;
    ASSERT_TRUE(helper.StartKey(std::to_string(kStatusKey)));
    EXPECT_EQ(Escaped(helper.ReadLine()), "0\\r\\n");
    QuitAndExpectEnd(helper, 7);
}

TEST(Report, EachPressGivesOneLineAtOnce)
{
    Helper helper;
    ASSERT_TRUE(helper.StartKey(std::to_string(kPressKey)));
    ASSERT_EQ(Escaped(helper.ReadLine()), "0\\r\\n");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("press " + std::to_string(i + 1));
        ASSERT_TRUE(caller::PressCtrl(kPressKey));
        // Read before the next press: a line held back in a buffer fails here.
        EXPECT_EQ(Escaped(helper.ReadLine()), "786\\r\\n");
    }
    QuitAndExpectEnd(helper, 0);
}

TEST(Report, OtherCombinationsGiveNoLine)
{
    struct Case {
        const char *what;
        std::vector<WORD> modifiers;
        WORD vk;
    };
    const Case cases[] = {
        {"Ctrl+Shift+key", {VK_CONTROL, VK_SHIFT}, kOtherCombosKey},
        {"Alt+key", {VK_MENU}, kOtherCombosKey},
        {"Ctrl+Alt+key", {VK_CONTROL, VK_MENU}, kOtherCombosKey},
        {"the key alone", {}, kOtherCombosKey},
        {"Ctrl+another key", {VK_CONTROL}, kOtherKey},
    };
    Helper helper;
    ASSERT_TRUE(helper.StartKey(std::to_string(kOtherCombosKey)));
    ASSERT_EQ(Escaped(helper.ReadLine()), "0\\r\\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(caller::Press(c.modifiers, c.vk));
        // Input is handled in order, so a line for the combination above would
        // come before the one for this real press.
        ASSERT_TRUE(caller::PressCtrl(kOtherCombosKey));
        EXPECT_EQ(Escaped(helper.ReadLine()), "786\\r\\n");
    }
    QuitAndExpectEnd(helper, 0);
}

TEST(Report, TakenCombinationGivesMinusOneAndRunsOn)
{
    // Hold Ctrl+key ourselves, on this thread, before the helper starts.
    caller::HeldHotkey hold(kTakenKey);
    ASSERT_TRUE(hold.held()) << GetLastError();

    Helper helper;
    ASSERT_TRUE(helper.StartKey(std::to_string(kTakenKey)));
    EXPECT_EQ(Escaped(helper.ReadLine()), "-1\\r\\n");

    // The press is ours, not the helper's.
    ASSERT_TRUE(caller::PressCtrl(kTakenKey));
    MSG msg;
    ASSERT_TRUE(caller::WaitThreadMessage(WM_HOTKEY, msg)) << "the press never reached the holder";

    // Still pumping: a WM_HOTKEY from anybody gives a line.
    HWND hwnd = helper.Window();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(PostMessageA(hwnd, WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL, kTakenKey)));
    EXPECT_EQ(Escaped(helper.ReadLine()), "786\\r\\n");
    QuitAndExpectEnd(helper, 3);
}

}  // namespace
