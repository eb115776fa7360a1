// Messages a caller or another program sends to the helper from outside.
#include "edge_common.h"

#include <stdio.h>

using caller::Escaped;
using caller::Helper;
using namespace edge;

namespace {

constexpr WORD kQuitKey = 'K';
constexpr WORD kHotkeyMessageKey = 'L';
constexpr WORD kCloseKey = 'M';
constexpr WORD kTwiceKey = 'N';

TEST(Messages, QuitCodeBecomesExitStatusExactly)
{
    // Above 32 bits the code is cut, as the exit status of a process is.
    const WPARAM codes[] = {0, 7, 0x80000000, 0xFFFFFFFF, (WPARAM)0x100000007ull};
    for (WPARAM code : codes) {
        SCOPED_TRACE("code " + std::to_string(code));
        Helper helper;
        ASSERT_TRUE(helper.StartKey(std::to_string(kQuitKey)));
        ASSERT_EQ(Escaped(helper.ReadLine()), kZero);
        QuitAndExpectEnd(helper, code);
        // The next start must find the combination free again.
        ASSERT_TRUE(caller::WaitCombinationFree(kQuitKey));
    }
}

TEST(Messages, HotkeyMessageWithAnyIdAndParametersGivesALine)
{
    struct Message {
        const char *what;
        WPARAM id;
        LPARAM keys;
    };
    const Message messages[] = {
        {"our id and keys", 1, MAKELPARAM(MOD_CONTROL, kHotkeyMessageKey)},
        {"id 0, no keys", 0, 0},
        {"another program's id", 0xBFFF, MAKELPARAM(MOD_ALT | MOD_SHIFT, VK_F5)},
        {"a snapshot id", (WPARAM)IDHOT_SNAPDESKTOP, 0},
        {"all bits set", ~(WPARAM)0, ~(LPARAM)0},
    };
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "after -1" : "after 0");
        // For the "-1" start, this thread holds the combination first.
        caller::HeldHotkey hold(kHotkeyMessageKey, 1, refused);
        ASSERT_EQ(hold.held(), refused) << GetLastError();
        Helper helper;
        ASSERT_TRUE(helper.StartKey(std::to_string(kHotkeyMessageKey)));
        ASSERT_EQ(Escaped(helper.ReadLine()), refused ? kRefused : kZero);
        HWND hwnd = helper.Window();
        ASSERT_NE(hwnd, nullptr);
        for (const Message &m : messages) {
            SCOPED_TRACE(m.what);
            ASSERT_TRUE(PostMessageA(hwnd, WM_HOTKEY, m.id, m.keys)) << GetLastError();
            EXPECT_EQ(Escaped(helper.ReadLine()), kPress) << "posted";
            DWORD_PTR result;
            ASSERT_TRUE(SendMessageTimeoutA(hwnd, WM_HOTKEY, m.id, m.keys, SMTO_NORMAL, caller::kDeadlineMs, &result));
            EXPECT_EQ(Escaped(helper.ReadLine()), kPress) << "sent";
        }
        QuitAndExpectEnd(helper, 4);
    }
}

TEST(Messages, CloseWritesNothingAndAQuitStillEndsIt)
{
    Helper helper;
    ASSERT_TRUE(helper.StartKey(std::to_string(kCloseKey)));
    ASSERT_EQ(Escaped(helper.ReadLine()), kZero);
    HWND hwnd = helper.Window();
    ASSERT_NE(hwnd, nullptr);

    // Sent, so it has been handled when the call returns.
    DWORD_PTR result;
    ASSERT_TRUE(SendMessageTimeoutA(hwnd, WM_CLOSE, 0, 0, SMTO_NORMAL, caller::kDeadlineMs, &result));
    EXPECT_TRUE(helper.Running());

    // The default handling destroys the window; on Windows its hotkey goes with it.
    bool windowGone = !IsWindow(hwnd);
    bool freed = caller::CombinationFree(kCloseKey);
    printf("after WM_CLOSE: window %s, Ctrl+%c %s\n", windowGone ? "destroyed" : "still there", kCloseKey,
           freed ? "free" : "still taken");
    EXPECT_TRUE(windowGone);
    EXPECT_TRUE(freed) << "a closed helper still holds the combination";
    // A press now would reach a window that is gone: nothing to write.
    ASSERT_TRUE(caller::PressCtrl(kCloseKey));

    // A helper that ended itself on the close would have quit with a code of its own.
    QuitAndExpectEnd(helper, 0x5A5A);
}

TEST(Messages, SecondInstanceIsRefusedAndTheKeyIsFreeOnceTheFirstHasGone)
{
    const std::string key = std::to_string(kTwiceKey);
    Helper first, second;
    ASSERT_TRUE(first.StartKey(key));
    ASSERT_EQ(Escaped(first.ReadLine()), kZero);
    ASSERT_TRUE(second.StartKey(key));
    ASSERT_EQ(Escaped(second.ReadLine()), kRefused);

    ASSERT_TRUE(caller::PressCtrl(kTwiceKey, 2));
    EXPECT_EQ(Escaped(first.ReadLine()), kPress);
    EXPECT_EQ(Escaped(first.ReadLine()), kPress);
    // Both presses have reached the first: the second has nothing to say.
    QuitAndExpectEnd(second, 2);
    QuitAndExpectEnd(first, 1);

    // A third gets the key within the deadline: the first's end frees it.
    DWORD deadline = GetTickCount() + caller::kDeadlineMs;
    std::string status;
    int starts = 0;
    for (;;) {
        Helper third;
        ASSERT_TRUE(third.StartKey(key));
        ++starts;
        status = Escaped(third.ReadLine());
        if (status == kZero) {
            ASSERT_TRUE(caller::PressCtrl(kTwiceKey));
            EXPECT_EQ(Escaped(third.ReadLine()), kPress);
            QuitAndExpectEnd(third, 3);
            break;
        }
        ASSERT_EQ(status, kRefused);
        QuitAndExpectEnd(third, 3);
        ASSERT_LT((LONG)(GetTickCount() - deadline), 0) << "Ctrl+N still taken after the first ended";
    }
    printf("third instance registered after %d start(s)\n", starts);
}

}  // namespace
