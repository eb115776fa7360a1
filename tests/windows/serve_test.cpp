// main2.exe --serve as a caller drives it: commands on its standard input,
// replies and events on its standard output, real presses and releases.
#include "edge_common.h"
#include "serve_lines.h"

using caller::Escaped;
using caller::Helper;

namespace {

// Keys of their own: the digits and F-keys, apart from the other tests' letters.
constexpr WORD kTableKey = '1', kPressKey = '2', kPairKey = '3', kHeldKey = '4', kMarkKey = VK_F2;
constexpr WORD kRepeatKey = '5', kRemovedKey = '6', kOrderKey = '7', kEndKey = '8', kTakenKey = '9';
constexpr WORD kQuitKey = VK_F3, kStaleKey = VK_F5, kFileKey = VK_F6, kStreamKey = '0';

// A line as it comes on the wire, escaped.
std::string Wire(const std::string &text) { return text + "\\r\\n"; }

std::string Add(int id, WORD vk, UINT mods)
{
    return "add " + std::to_string(id) + " " + std::to_string(vk) + " " + std::to_string(mods) + "\n";
}

class Serve : public ::testing::Test {
protected:
    void SetUp() override
    {
        caller::StartOptions options;
        options.inputPipe = true;
        ASSERT_TRUE(helper.Start(caller::Quoted(caller::HelperPath()) + " --serve", options)) << GetLastError();
    }
    // Lets go of any key a failed test left down, so the next test starts clean.
    void TearDown() override
    {
        for (WORD vk : held)
            caller::KeysUp({}, vk);
    }

    // Writes `bytes` and expects the next line to be `reply`.
    void Expect(const std::string &bytes, const std::string &reply)
    {
        SCOPED_TRACE(Escaped(bytes.substr(0, 60)));
        ASSERT_TRUE(helper.Write(bytes));
        EXPECT_EQ(Escaped(helper.ReadLine()), Wire(reply));
    }
    void Next(const std::string &line) { EXPECT_EQ(Escaped(helper.ReadLine()), Wire(line)); }

    bool Down(const std::vector<WORD> &modifiers, WORD vk)
    {
        held.push_back(vk);
        return caller::KeysDown(modifiers, vk);
    }

    Helper helper;
    std::vector<WORD> held;
};

TEST_F(Serve, EachCommandGetsItsReply)
{
    static_assert(kTableKey == 49, "the rows spell the key as 49");
    for (const serve_lines::Row &row : serve_lines::kRows)
        Expect(std::string(row.line) + "\n", row.reply);

    // A NUL, and a line far longer than any command, are one invalid each; the next command works.
    Expect(std::string("add 7 49 5\0\n", 12), "invalid");
    Expect(std::string(100000, 'x') + "\n", "invalid");
    Expect("add" + std::string(100000, ' ') + "7 49 5\n", "registered 7");
    Expect("remove 7\n", "removed 7");
    // A command split across writes is one command: a reply to the first part
    // would leave one line over for the end below.
    ASSERT_TRUE(helper.Write("add 7 4"));
    Expect("9 5\n", "registered 7");
    edge::QuitAndExpectEnd(helper, 0);
}

TEST_F(Serve, PressAndReleaseForEachModifierSetAndTheKeyAlone)
{
    struct Case {
        const char *what;
        UINT mods;
    };
    const Case cases[] = {
        {"the key alone", 0},
        {"Ctrl", MOD_CONTROL},
        {"Alt", MOD_ALT},
        {"Shift", MOD_SHIFT},
        {"Win", MOD_WIN},
        {"Ctrl+Shift", MOD_CONTROL | MOD_SHIFT},
        {"all four", MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN},
    };
    // All held by the one helper at once, each under its own id.
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i)
        Expect(Add(i + 1, kPressKey, cases[i].mods), "registered " + std::to_string(i + 1));
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_TRUE(caller::Press(caller::ModifierKeys(cases[i].mods), kPressKey));
        Next("press " + std::to_string(i + 1));
        Next("release " + std::to_string(i + 1));
    }
    edge::QuitAndExpectEnd(helper, 0);
}

TEST_F(Serve, CtrlKBesideCtrlShiftK)
{
    Expect(Add(1, kPairKey, MOD_CONTROL), "registered 1");
    Expect(Add(2, kPairKey, MOD_CONTROL | MOD_SHIFT), "registered 2");
    for (int id : {2, 1, 1, 2}) {
        ASSERT_TRUE(caller::Press(caller::ModifierKeys(id == 1 ? MOD_CONTROL : MOD_CONTROL | MOD_SHIFT), kPairKey));
        Next("press " + std::to_string(id));
        Next("release " + std::to_string(id));
    }
}

TEST_F(Serve, ReleaseOnlyOnceTheKeyIsUp)
{
    Expect(Add(1, kHeldKey, 0), "registered 1");
    Expect(Add(2, kMarkKey, 0), "registered 2");
    ASSERT_TRUE(Down({}, kHeldKey));
    Next("press 1");
    // Another hotkey's press and release while the first is held: a release
    // of the first, had it come, would stand before them.
    ASSERT_TRUE(caller::Press({}, kMarkKey));
    Next("press 2");
    Next("release 2");
    EXPECT_EQ(helper.BytesWaiting(), 0u);
    ASSERT_TRUE(caller::KeysUp({}, kHeldKey));
    Next("release 1");

    // Held with its modifiers let go first: the key is what counts.
    Expect(Add(3, kHeldKey, MOD_CONTROL), "registered 3");
    ASSERT_TRUE(Down({VK_CONTROL}, kHeldKey));
    Next("press 3");
    ASSERT_TRUE(caller::KeysUp({}, VK_CONTROL));
    ASSERT_TRUE(caller::Press({}, kMarkKey));
    Next("press 2");
    Next("release 2");
    ASSERT_TRUE(caller::KeysUp({}, kHeldKey));
    Next("release 3");
}

TEST_F(Serve, RepeatsThenOneRelease)
{
    Expect(Add(4, kRepeatKey, MOD_SHIFT), "registered 4");
    // Shift stays down: the marker is pressed with it.
    Expect(Add(2, kMarkKey, MOD_SHIFT), "registered 2");
    ASSERT_TRUE(Down({VK_SHIFT}, kRepeatKey));
    Next("press 4");
    // A keyboard repeats the last key down while it is held; the marker's
    // press and release between repeats take at least one poll.
    ASSERT_TRUE(caller::KeysDown({}, kRepeatKey));
    Next("press 4");
    ASSERT_TRUE(caller::Press({}, kMarkKey));
    Next("press 2");
    Next("release 2");
    ASSERT_TRUE(caller::KeysDown({}, kRepeatKey));
    Next("press 4");
    ASSERT_TRUE(caller::KeysUp({VK_SHIFT}, kRepeatKey));
    Next("release 4");
    Expect("remove 4\n", "removed 4");
}

TEST_F(Serve, RemovedWhileHeldGivesNoRelease)
{
    Expect(Add(1, kRemovedKey, 0), "registered 1");
    Expect(Add(2, kMarkKey, 0), "registered 2");
    ASSERT_TRUE(Down({}, kRemovedKey));
    Next("press 1");
    Expect("remove 1\n", "removed 1");
    ASSERT_TRUE(caller::KeysUp({}, kRemovedKey));
    // The marker's release comes at least one poll after the key went up.
    ASSERT_TRUE(caller::Press({}, kMarkKey));
    Next("press 2");
    Next("release 2");
    // The id is free again, and the key's next press is its new owner's.
    Expect(Add(1, kRemovedKey, MOD_ALT), "registered 1");
    ASSERT_TRUE(caller::Press({VK_MENU}, kRemovedKey));
    Next("press 1");
    Next("release 1");
}

TEST_F(Serve, PressesQueuedBeforeARemoveComeBeforeItsReply)
{
    Expect(Add(1, kStaleKey, 0), "registered 1");
    // With its window's thread held still, the reader takes "remove 1" and
    // reads on through a line of blanks far longer than one read: once the
    // write is through, the remove is queued for that thread, beside a
    // press of id 1 that waits in its queue. The id then goes straight to
    // another combination: the press must come out first, not as the new one's.
    HWND hwnd = helper.Window();
    ASSERT_NE(hwnd, nullptr);
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, helper.threadId());
    ASSERT_NE(thread, nullptr) << GetLastError();
    ASSERT_NE(SuspendThread(thread), (DWORD)-1) << GetLastError();
    bool written = helper.Write("remove 1\nadd" + std::string(1 << 20, ' '));
    bool posted = PostMessageA(hwnd, WM_HOTKEY, 1, MAKELPARAM(0, kStaleKey)) != FALSE;
    ResumeThread(thread);
    CloseHandle(thread);
    ASSERT_TRUE(posted && written);
    Next("press 1");
    Next("removed 1");
    Expect(" 1 " + std::to_string(kStaleKey) + " 1\n", "registered 1");
    edge::QuitAndExpectEnd(helper, 0);
}

// Anyone on the desktop may post to the helper's window. Here its queue is
// kept deep in hotkey messages of an id nobody holds, topped up as each one's
// line is read: far more than the pipe and our reader hold, so the helper
// never finds it empty. Commands (a remove's among them, which takes the
// presses queued before it) and a held key's release still come, in order.
TEST_F(Serve, CommandsAndAReleaseStillComeUnderAStreamOfPostedMessages)
{
    constexpr int kDepth = 2000;
    Expect(Add(1, kStreamKey, 0), "registered 1");
    HWND hwnd = helper.Window();
    ASSERT_NE(hwnd, nullptr);
    const std::string foreign = Wire("press 999");
    int posted = 0, seen = 0;
    // The next line that is not one of the stream's, posting on meanwhile.
    auto next = [&]() -> std::string {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < caller::kDeadlineMs) {
            while (posted - seen < kDepth && PostMessageA(hwnd, WM_HOTKEY, 999, 0))
                posted++;
            std::string line = Escaped(helper.ReadLine());
            if (line != foreign)
                return line;
            seen++;
        }
        return "nothing but the stream's presses";
    };
    ASSERT_TRUE(Down({}, kStreamKey));
    ASSERT_EQ(next(), Wire("press 1"));
    ASSERT_TRUE(helper.Write(Add(2, kStreamKey, MOD_ALT) + "nonsense\nremove 2\n"));
    for (const char *reply : {"registered 2", "invalid", "removed 2"})
        ASSERT_EQ(next(), Wire(reply));
    ASSERT_TRUE(caller::KeysUp({}, kStreamKey));
    ASSERT_EQ(next(), Wire("release 1"));
    ASSERT_TRUE(helper.Write("remove 1\n"));
    EXPECT_EQ(next(), Wire("removed 1"));
    EXPECT_GT(seen, kDepth) << "the stream ran dry";
}

TEST_F(Serve, CommandsWrittenAtOnceAreAnsweredInOrder)
{
    std::string batch = Add(1, kOrderKey, 0) + "configure\n" + "nonsense\n" + Add(1, kOrderKey, 1) + "remove 1\n" +
                        "remove 1\n" + Add(2, kOrderKey, 1) + "\n";
    ASSERT_TRUE(helper.Write(batch));
    for (const char *reply :
         {"registered 1", "unconfigurable 8", "invalid", "invalid", "removed 1", "invalid", "registered 2", "invalid"})
        Next(reply);

    // 48 hotkeys in one write, then every one of them gone in another.
    const WORD keys[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
    const UINT mods[] = {MOD_ALT | MOD_SHIFT, MOD_CONTROL | MOD_ALT, MOD_CONTROL | MOD_ALT | MOD_SHIFT,
                         MOD_WIN | MOD_ALT};
    batch.clear();
    std::string removes;
    for (int i = 0; i < 48; ++i) {
        batch += Add(100 + i, keys[i % 12], mods[i / 12]);
        removes += "remove " + std::to_string(100 + i) + "\n";
    }
    ASSERT_TRUE(helper.Write(batch));
    for (int i = 0; i < 48; ++i)
        Next("registered " + std::to_string(100 + i));
    // The last of them presses like the first.
    for (int i : {0, 47}) {
        ASSERT_TRUE(caller::Press(caller::ModifierKeys(mods[i / 12]), keys[i % 12]));
        Next("press " + std::to_string(100 + i));
        Next("release " + std::to_string(100 + i));
    }
    ASSERT_TRUE(helper.Write(removes));
    for (int i = 0; i < 48; ++i)
        Next("removed " + std::to_string(100 + i));
    EXPECT_TRUE(caller::CombinationFree(keys[0], mods[0]));
}

TEST_F(Serve, RefusedCombinationNamesTheErrorAndLeavesTheIdFree)
{
    caller::HeldHotkey hold(kTakenKey);
    ASSERT_TRUE(hold.held()) << GetLastError();
    Expect(Add(3, kTakenKey, MOD_CONTROL), "refused 3 1409");
    Expect("remove 3\n", "invalid");
    Expect(Add(3, kTakenKey, MOD_ALT), "registered 3");
    // Any WM_HOTKEY that reaches the window is a press, whoever posted it.
    HWND hwnd = helper.Window();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(PostMessageA(hwnd, WM_HOTKEY, 12345, 0));
    Next("press 12345");
}

TEST_F(Serve, EndOfInputEndsItWithZeroAndFreesItsKeys)
{
    Expect(Add(1, kEndKey, MOD_CONTROL | MOD_ALT), "registered 1");
    Expect(Add(2, kEndKey, 0), "registered 2");
    EXPECT_FALSE(caller::CombinationFree(kEndKey, MOD_CONTROL | MOD_ALT));
    helper.CloseInput();
    EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
    EXPECT_TRUE(helper.AtEnd());
    DWORD exitCode = 99;
    ASSERT_TRUE(helper.WaitExit(exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(caller::CombinationFree(kEndKey, MOD_CONTROL | MOD_ALT));
    EXPECT_TRUE(caller::CombinationFree(kEndKey, 0));
}

// Every command at once, and the end of the input right behind them: each
// is answered, in order, before the helper ends with 0. Far more commands
// than the reader may have queued at once: it waits for room, and loses none.
TEST(ServeFromAFile, AnswersEveryCommandInOrderThenEndsWithZero)
{
    std::string commands, replies;
    for (int i = 1; i <= 1000; ++i) {
        commands += Add(i, kFileKey, MOD_CONTROL | MOD_ALT) + "nonsense\nremove " + std::to_string(i) + "\n";
        replies += Wire("registered " + std::to_string(i)) + Wire("invalid") + Wire("removed " + std::to_string(i));
    }
    char dir[MAX_PATH], file[MAX_PATH];
    ASSERT_TRUE(GetTempPathA(sizeof dir, dir) && GetTempFileNameA(dir, "srv", 0, file)) << GetLastError();
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE input = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, 0, &sa, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(input, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD n = 0;
    bool written = WriteFile(input, commands.data(), (DWORD)commands.size(), &n, nullptr) && n == commands.size() &&
                   SetFilePointer(input, 0, nullptr, FILE_BEGIN) == 0;
    caller::StartOptions options;
    options.stdInput = input;
    Helper helper;
    bool started = written && helper.Start(caller::Quoted(caller::HelperPath()) + " --serve", options);
    CloseHandle(input);
    ASSERT_TRUE(started) << GetLastError();
    EXPECT_EQ(Escaped(helper.ReadToEnd()), replies);
    EXPECT_TRUE(helper.AtEnd());
    DWORD exitCode = 99;
    ASSERT_TRUE(helper.WaitExit(exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(caller::CombinationFree(kFileKey, MOD_CONTROL | MOD_ALT));
}

TEST_F(Serve, QuitCodeIsTheExitStatus)
{
    Expect(Add(1, kQuitKey, 0), "registered 1");
    edge::QuitAndExpectEnd(helper, 6);
    EXPECT_TRUE(caller::CombinationFree(kQuitKey, 0));
}

}  // namespace
