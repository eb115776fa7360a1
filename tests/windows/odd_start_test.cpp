// Odd ways of being started: strange tails, a path with blanks, a show
// command that asks for a maximised window, no standard handles at all.
#include "edge_common.h"

#include <stdio.h>

using caller::Escaped;
using caller::Helper;
using caller::StartOptions;
using namespace edge;

namespace {

constexpr WORD kPathKey = 'H';
constexpr WORD kShowKey = 'I';
constexpr WORD kNoHandlesKey = 'J';

// The largest tail CreateProcess takes: a command line is at most 32767
// characters with its terminating zero, and the quoted path and a blank
// come first. So this is a little under 32 KB, as large as the platform allows.
std::string LongestTail(const std::string &fill, const std::string &end)
{
    size_t room = 32767 - 1 - caller::Quoted(caller::HelperPath()).size() - 1;
    return std::string(room - end.size(), fill[0]) + end;
}

TEST(OddStart, TailsGiveOneStatusLineAndOnlyTheirKey)
{
    struct Case {
        const char *what;
        std::string tail;
        WORD key;     // the key that must answer; 0: whatever the platform says about the value
        WORD notKey;  // a key a wrong reading would have taken; 0: none
    };
    const Case cases[] = {
        {"blanks before", "   66", 66, 0},
        {"blanks after", " 67 \t ", 67, 0},
        {"letters after", " 69abc", 69, 0},
        {"a plus sign", " +70", 70, 0},
        {"a tab before", "\t71", 71, 0},
        {"empty", "", 0, 0},
        {"no digits", " abc", 0, 0},
        {"negative", " -5", 0, 0},
        {"zero", " 0", 0, 0},
        {"just past the 32-bit range", "2147483648", 0, 0},
        {"just below the 32-bit range", "-2147483649", 0, 0},
        {"far past", "99999999999999999999", 0, 0},
        {"far below", "-99999999999999999999", 0, 0},
        // 2^32 + 65: cut to 32 bits instead of clamped, it would be Ctrl+A.
        {"4294967361", "4294967361", 0, 'A'},
        {"longest run of zeros, then a key", LongestTail("0", "71"), 71, 0},
        {"longest run of nines", LongestTail("9", ""), 0, 0},
    };
    WPARAM code = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++code;
        if (c.key)
            ASSERT_TRUE(caller::CombinationFree(c.key)) << "Ctrl+" << c.key << " is held by something else";

        Helper helper;
        ASSERT_TRUE(helper.StartKey(c.tail)) << GetLastError();
        std::string status = Escaped(helper.ReadLine());
        if (c.key)
            EXPECT_EQ(status, kZero);
        else
            EXPECT_TRUE(status == kZero || status == kRefused) << status;
        printf("tail \"%s\": status %s\n", c.tail.size() > 40 ? c.what : c.tail.c_str(), status.c_str());

        if (c.notKey)
            ASSERT_TRUE(caller::PressCtrl(c.notKey));
        if (c.key) {
            // Input is handled in order: a line for the wrong key would come first.
            ASSERT_TRUE(caller::PressCtrl(c.key));
        } else {
            HWND hwnd = helper.Window();
            ASSERT_NE(hwnd, nullptr);
            ASSERT_TRUE(helper.WaitIdle());  // the wrong key's press, if any, is handled by now
            ASSERT_TRUE(PostMessageA(hwnd, WM_HOTKEY, 1, 0));
        }
        EXPECT_EQ(Escaped(helper.ReadLine()), kPress);
        QuitAndExpectEnd(helper, code);
    }
}

// A copy of the helper in a directory with a blank in its name, removed again.
class CopyWithBlank {
public:
    CopyWithBlank()
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        dir_ = std::string(temp) + "hotkey helper " + std::to_string(GetCurrentProcessId());
        path_ = dir_ + "\\main2.exe";
        ok_ = CreateDirectoryA(dir_.c_str(), nullptr) && CopyFileA(caller::HelperPath().c_str(), path_.c_str(), FALSE);
    }
    ~CopyWithBlank()
    {
        DeleteFileA(path_.c_str());
        RemoveDirectoryA(dir_.c_str());
    }
    bool ok() const { return ok_; }
    const std::string &path() const { return path_; }

private:
    std::string dir_, path_;
    bool ok_;
};

TEST(OddStart, QuotedPathWithBlankAndBlanksBeforeTheTail)
{
    CopyWithBlank copy;
    ASSERT_TRUE(copy.ok()) << GetLastError();
    const std::string key = std::to_string(kPathKey);
    struct Case {
        const char *what;
        std::string commandLine;
    };
    const Case cases[] = {
        {"path with a blank, one blank", caller::Quoted(copy.path()) + " " + key},
        {"path with a blank, several blanks", caller::Quoted(copy.path()) + "      " + key},
        {"plain path, several blanks", caller::Quoted(caller::HelperPath()) + "      " + key},
        {"path with a blank, blanks and tabs", caller::Quoted(copy.path()) + " \t \t" + key},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Helper helper;
        ASSERT_TRUE(helper.Start(c.commandLine)) << GetLastError();
        ASSERT_EQ(Escaped(helper.ReadLine()), kZero);
        ASSERT_TRUE(caller::PressCtrl(kPathKey));
        EXPECT_EQ(Escaped(helper.ReadLine()), kPress);
        QuitAndExpectEnd(helper, 5);
    }
}

TEST(OddStart, ShowCommandNeverMakesTheWindowVisible)
{
    const WORD shows[] = {SW_SHOWMAXIMIZED, SW_SHOW, SW_SHOWNORMAL, SW_SHOWNOACTIVATE};
    for (WORD show : shows) {
        SCOPED_TRACE("show command " + std::to_string(show));
        StartOptions options;
        options.useShowWindow = true;
        options.showWindow = show;
        Helper helper;
        ASSERT_TRUE(helper.StartKey(std::to_string(kShowKey), options));
        ASSERT_EQ(Escaped(helper.ReadLine()), kZero);

        HWND hwnd = helper.Window();
        ASSERT_NE(hwnd, nullptr);
        char caption[64] = "";
        GetWindowTextA(hwnd, caption, sizeof caption);
        EXPECT_STREQ(caption, "Caption");
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        EXPECT_TRUE(style & WS_POPUP) << std::hex << style;
        EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

        // Before and after it has handled messages, a press among them.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "after a press" : "after the status line");
            EXPECT_FALSE(GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE);
            EXPECT_FALSE(IsWindowVisible(hwnd));
            EXPECT_FALSE(IsZoomed(hwnd));
            EXPECT_FALSE(HasVisibleWindow(helper.processId()));
            if (round == 0) {
                ASSERT_TRUE(caller::PressCtrl(kShowKey));
                ASSERT_EQ(Escaped(helper.ReadLine()), kPress);
                ASSERT_TRUE(helper.WaitIdle());
            }
        }
        QuitAndExpectEnd(helper, 0);
    }
}

TEST(OddStart, NoStandardHandlesStillRegistersAndEndsByQuit)
{
    struct Case {
        const char *what;
        StartOptions options;
    };
    Case cases[2];
    cases[0].what = "invalid handles, detached";
    cases[0].options.redirectStdout = false;
    cases[0].options.invalidStdHandles = true;
    cases[0].options.creationFlags = DETACHED_PROCESS;
    cases[1].what = "not redirected";
    cases[1].options.redirectStdout = false;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(caller::CombinationFree(kNoHandlesKey));
        Helper helper;
        ASSERT_TRUE(helper.StartKey(std::to_string(kNoHandlesKey), c.options)) << GetLastError();
        // No line to read: once its loop runs, the combination is its.
        ASSERT_TRUE(helper.WaitIdle()) << "never reached its message loop";
        EXPECT_FALSE(caller::CombinationFree(kNoHandlesKey)) << "the combination was not taken";

        // Writing a line to nowhere must not end it or put up a box.
        ASSERT_TRUE(caller::PressCtrl(kNoHandlesKey, 3));
        ASSERT_TRUE(PostMessageA(helper.Window(), WM_HOTKEY, 1, 0));
        ASSERT_TRUE(helper.WaitIdle());
        EXPECT_TRUE(helper.Running());
        EXPECT_FALSE(HasVisibleWindow(helper.processId()));

        ASSERT_TRUE(helper.PostQuit(9));
        DWORD exitCode = 0;
        ASSERT_TRUE(helper.WaitExit(exitCode));
        EXPECT_EQ(exitCode, 9u);
        EXPECT_TRUE(caller::WaitCombinationFree(kNoHandlesKey));
    }
}

}  // namespace
