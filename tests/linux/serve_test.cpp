// main2 --serve on Linux as a caller drives it: commands on its standard
// input, replies and events on its standard output, real key events through
// XTest on an X server of the test's own.
#include "linux_common.h"
#include "serve_lines.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

using namespace linux_tests;

namespace {

// Keys of their own per test; each test has an X server of its own, so only
// the marker, which tells that nothing came before it, is shared.
constexpr unsigned kTableKey = '1', kPressKey = '2', kPairKey = 'K', kLockKey = '3', kHeldKey = '4';
constexpr unsigned kRepeatKey = 0x78 /* F9 */, kOnceKey = 0x79 /* F10 */, kMarkKey = 0x71 /* F2 */;
constexpr unsigned kMods[] = {0,
                              MODS_CONTROL,
                              MODS_ALT,
                              MODS_SHIFT,
                              MODS_WIN,
                              MODS_CONTROL | MODS_SHIFT,
                              MODS_ALT | MODS_CONTROL | MODS_SHIFT | MODS_WIN};

class Serve : public ServeTest {
protected:
    // The marker hotkey, id 99: its press and release, read next, show that
    // nothing came before them.
    void AddMarker() { Expect(Add(99, kMarkKey, 0), "registered 99"); }
    // The next line but any `repeat` before it.
    void NextAfterRepeats(const std::string &line, const std::string &repeat)
    {
        std::string got;
        while ((got = Escaped(helper.ReadLine())) == Wire(repeat)) {
        }
        EXPECT_EQ(got, Wire(line));
    }
    void Mark()
    {
        ASSERT_TRUE(caller::Press(0, kMarkKey));
        Next("press 99");
        Next("release 99");
    }
};

TEST_F(Serve, EachCommandGetsItsReply)
{
    static_assert(kTableKey == 49, "the rows spell the key as 49");
    for (const serve_lines::Row &row : serve_lines::kRows)
        Expect(std::string(row.line) + "\n", row.linuxReply ? row.linuxReply : row.reply);

    // A NUL, and a line far longer than any command, are one invalid each; the next command works.
    Expect(std::string("add 7 49 5\0\n", 12), "invalid");
    Expect(std::string(100000, 'x') + "\n", "invalid");
    Expect("add" + std::string(100000, ' ') + "7 49 5\n", "registered 7");
    Expect("remove 7\n", "removed 7");
    // A command split across writes is one command.
    ASSERT_TRUE(helper.Write("add 7 4"));
    Expect("9 5\n", "registered 7");
    ExpectEnd();
}

TEST_F(Serve, PressAndReleaseForEachModifierSetAndTheKeyAlone)
{
    // All held by the one helper at once, each under its own id.
    for (int i = 0; i < (int)std::size(kMods); ++i)
        Expect(Add(i + 1, kPressKey, kMods[i]), "registered " + std::to_string(i + 1));
    for (int i = 0; i < (int)std::size(kMods); ++i) {
        SCOPED_TRACE("MODS " + std::to_string(kMods[i]));
        ASSERT_TRUE(caller::Press(kMods[i], kPressKey));
        Next("press " + std::to_string(i + 1));
        Next("release " + std::to_string(i + 1));
    }
    ExpectEnd();
}

TEST_F(Serve, ExactlyTheCombinationWithEitherHandsModifiers)
{
    Expect(Add(1, kPairKey, MODS_CONTROL), "registered 1");
    Expect(Add(2, kPairKey, MODS_CONTROL | MODS_SHIFT), "registered 2");
    Expect(Add(3, kPairKey, MODS_ALT | MODS_WIN), "registered 3");
    AddMarker();
    struct Case {
        const char *what;
        std::vector<uint32_t> modifiers;
        int id;  // 0: no hotkey of ours fires
    };
    const Case cases[] = {
        {"Ctrl", {XK_Control_L}, 1},
        {"right Ctrl", {XK_Control_R}, 1},
        {"Ctrl+Shift", {XK_Control_L, XK_Shift_L}, 2},
        {"both right", {XK_Control_R, XK_Shift_R}, 2},
        {"Alt+Super", {XK_Alt_L, XK_Super_L}, 3},
        {"right Alt and Super", {XK_Alt_R, XK_Super_R}, 3},
        // Sub- and supersets are other combinations.
        {"the key alone", {}, 0},
        {"Shift", {XK_Shift_L}, 0},
        {"Alt", {XK_Alt_L}, 0},
        {"Ctrl+Alt", {XK_Control_L, XK_Alt_L}, 0},
        {"Ctrl+Shift+Alt", {XK_Control_L, XK_Shift_L, XK_Alt_L}, 0},
        {"Ctrl+Super", {XK_Control_L, XK_Super_L}, 0},
        {"Alt+Super+Shift", {XK_Alt_L, XK_Super_L, XK_Shift_L}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> keys = c.modifiers;
        keys.push_back(XK_k);
        ASSERT_TRUE(caller::KeysymsDown(keys));
        ASSERT_TRUE(caller::KeysymsUp(std::vector<uint32_t>(keys.rbegin(), keys.rend())));
        if (c.id) {
            Next("press " + std::to_string(c.id));
            Next("release " + std::to_string(c.id));
        }
        Mark();
    }
}

TEST_F(Serve, FiresWhateverTheLocks)
{
    Expect(Add(1, kLockKey, MODS_CONTROL | MODS_ALT), "registered 1");
    Expect(Add(2, kLockKey, 0), "registered 2");
    struct Case {
        const char *what;
        std::vector<uint32_t> toggle;  // lock keys pressed once before, and again after
    };
    const Case cases[] = {
        {"Caps Lock", {XK_Caps_Lock}},
        {"Num Lock", {XK_Num_Lock}},
        {"both", {XK_Caps_Lock, XK_Num_Lock}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t lock : c.toggle)
            ASSERT_TRUE(caller::KeysymsDown({lock}) && caller::KeysymsUp({lock}));
        ASSERT_TRUE(caller::Press(MODS_CONTROL | MODS_ALT, kLockKey));
        Next("press 1");
        Next("release 1");
        ASSERT_TRUE(caller::Press(0, kLockKey));
        Next("press 2");
        Next("release 2");
        for (uint32_t lock : c.toggle)
            ASSERT_TRUE(caller::KeysymsDown({lock}) && caller::KeysymsUp({lock}));
    }
}

TEST_F(Serve, RepeatsThenOneReleaseAndNoneWithNoRepeat)
{
    Expect(Add(1, kRepeatKey, 0), "registered 1");
    Expect(Add(2, kOnceKey, MODS_NOREPEAT), "registered 2");
    AddMarker();
    // The server repeats a key held down: more presses, and no release between them.
    double downUs = caller::NowUs();
    ASSERT_TRUE(caller::KeysDown(0, kRepeatKey));
    for (int i = 0; i < 4; ++i)
        Next("press 1");
    double threeRepeatsMs = (caller::NowUs() - downUs) / 1000;
    ASSERT_TRUE(caller::KeysUp(0, kRepeatKey));
    Next("release 1");
    Mark();

    // Held as long again, and more: one press, and its release.
    ASSERT_TRUE(caller::KeysDown(0, kOnceKey));
    Next("press 2");
    EXPECT_EQ(Escaped(helper.ReadLine((int)(threeRepeatsMs * 1.5))), "") << "a repeat of a MOD_NOREPEAT hotkey";
    ASSERT_TRUE(caller::KeysUp(0, kOnceKey));
    Next("release 2");
    Mark();
}

TEST_F(Serve, ReleaseOnlyOnceTheKeyIsUpAndForEachOfTwoHeld)
{
    Expect(Add(1, kHeldKey, MODS_CONTROL), "registered 1");
    Expect(Add(2, kRepeatKey, 0), "registered 2");
    AddMarker();
    // Held with its modifier let go first: the key is what counts.
    ASSERT_TRUE(caller::KeysDown(MODS_CONTROL, kHeldKey));
    Next("press 1");
    ASSERT_TRUE(caller::KeysymsUp({XK_Control_L}));
    Mark();
    ASSERT_TRUE(caller::KeysymsUp({XK_4}));
    Next("release 1");

    // Two held at once, the first let go first: each has its release.
    ASSERT_TRUE(caller::KeysDown(MODS_CONTROL, kHeldKey));
    Next("press 1");
    ASSERT_TRUE(caller::KeysymsUp({XK_Control_L}));
    ASSERT_TRUE(caller::KeysDown(0, kRepeatKey));
    Next("press 2");
    ASSERT_TRUE(caller::KeysymsUp({XK_4}));
    // The second, held last, repeats meanwhile.
    NextAfterRepeats("release 1", "press 2");
    ASSERT_TRUE(caller::KeysUp(0, kRepeatKey));
    NextAfterRepeats("release 2", "press 2");
    Mark();
}

TEST_F(Serve, RemovedWhileHeldGivesNoRelease)
{
    Expect(Add(1, kHeldKey, 0), "registered 1");
    AddMarker();
    ASSERT_TRUE(caller::KeysDown(0, kHeldKey));
    Next("press 1");
    Expect("remove 1\n", "removed 1");
    ASSERT_TRUE(caller::KeysUp(0, kHeldKey));
    Mark();
    // The id is free again, and the key's next press is its new owner's.
    Expect(Add(1, kHeldKey, MODS_ALT), "registered 1");
    ASSERT_TRUE(caller::Press(MODS_ALT, kHeldKey));
    Next("press 1");
    Next("release 1");
}

TEST_F(Serve, PressesQueuedBeforeARemoveComeBeforeItsReply)
{
    Expect(Add(1, kHeldKey, 0), "registered 1");
    // Stopped, the helper reads nothing: the press waits for it at the
    // server, and the remove and a new owner of the id on its input. When it
    // goes on, the press must come out first, and not as the new one's.
    ASSERT_TRUE(helper.Signal(SIGSTOP));
    bool pressed = caller::Press(0, kHeldKey);
    bool written = helper.Write("remove 1\n" + Add(1, kHeldKey, MODS_SHIFT));
    ASSERT_TRUE(helper.Signal(SIGCONT));
    ASSERT_TRUE(pressed && written);
    Next("press 1");
    Next("release 1");
    Next("removed 1");
    Next("registered 1");
    ExpectEnd();
}

TEST(ServeBlocked, PressesThatComeWhileItWritesStillComeBeforeARemovesReply)
{
    // Its output pipe small and unread, the helper stops at a write among
    // the replies to one read of commands, a remove further on in the same
    // read. A press now reaches it in the middle of that read: the remove
    // must still put it out first, and leave nothing of it for after.
    caller::StartOptions options;
    options.outputPipeSize = 4096;
    caller::Helper helper;
    ASSERT_TRUE(helper.StartHelper({SERVE_ARGUMENT}, options));
    ASSERT_TRUE(helper.Write(Add(1, kHeldKey, 0)));
    ASSERT_EQ(Escaped(helper.ReadLine()), Wire("registered 1"));
    std::string commands;
    for (int i = 0; i < 2000; ++i)
        commands += "x\n";
    commands += "remove 1\n";
    ASSERT_LE(commands.size(), 4096u) << "one write the helper reads at once";
    ASSERT_TRUE(helper.Write(commands));
    ASSERT_TRUE(helper.WaitOutputFull(sizeof "invalid\n" - 1));
    ASSERT_TRUE(caller::Press(0, kHeldKey));
    std::string lines, invalids;
    for (int i = 0; i < 2000; ++i) {
        lines += helper.ReadLine();
        invalids += "invalid\n";
    }
    EXPECT_EQ(lines, invalids);
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("press 1"));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("release 1"));
    EXPECT_EQ(Escaped(helper.ReadLine()), Wire("removed 1"));
}

TEST(ServeNonBlocking, EveryLineComesWholeThoughItsOutputIsNonBlocking)
{
    // A caller may hand over a non-blocking pipe: a write then takes what
    // fits and refuses the rest. Unread, the pipe fills in the middle of the
    // replies; every one of them must still come, whole and in order.
    caller::StartOptions options;
    options.outputPipeSize = 4096;
    options.outputNonBlocking = true;
    caller::Helper helper;
    ASSERT_TRUE(helper.StartHelper({SERVE_ARGUMENT}, options));
    std::string commands, replies;
    for (int i = 1; i <= 300; ++i) {
        commands += Add(i, 0x75 /* F6 */, MODS_CONTROL | MODS_SHIFT) + "remove " + std::to_string(i) + "\n";
        replies += Wire("registered " + std::to_string(i)) + Wire("removed " + std::to_string(i));
    }
    ASSERT_TRUE(helper.Write(commands));
    ASSERT_TRUE(helper.WaitOutputFull(sizeof "registered 300\n" - 1));
    helper.CloseInput();
    EXPECT_EQ(Escaped(helper.ReadToEnd()), replies);
    int status = -1;
    ASSERT_TRUE(helper.WaitExit(status));
    EXPECT_EQ(status, 0);
}

TEST_F(Serve, CommandsWrittenAtOnceAreAnsweredInOrder)
{
    std::string batch = Add(1, 'O', 0) + "configure\n" + "nonsense\n" + Add(1, 'O', 1) + "remove 1\n" + "remove 1\n" +
                        Add(2, 'O', 1) + "\n";
    ASSERT_TRUE(helper.Write(batch));
    for (const char *reply :
         {"registered 1", "unconfigurable 8", "invalid", "invalid", "removed 1", "invalid", "registered 2", "invalid"})
        Next(reply);

    // 48 hotkeys in one write, then every one of them gone in another.
    const unsigned keys[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
    const unsigned mods[] = {MODS_ALT | MODS_SHIFT, MODS_CONTROL | MODS_ALT, MODS_CONTROL | MODS_ALT | MODS_SHIFT,
                             MODS_WIN | MODS_ALT};
    batch.clear();
    std::string removes;
    for (int i = 0; i < 48; ++i) {
        batch += Add(100 + i, keys[i % 12], mods[i / 12]);
        removes += "remove " + std::to_string(100 + i) + "\n";
    }
    ASSERT_TRUE(helper.Write(batch));
    for (int i = 0; i < 48; ++i)
        Next("registered " + std::to_string(100 + i));
    for (int i : {0, 47}) {
        ASSERT_TRUE(caller::Press(mods[i / 12], keys[i % 12]));
        Next("press " + std::to_string(100 + i));
        Next("release " + std::to_string(100 + i));
    }
    ASSERT_TRUE(helper.Write(removes));
    for (int i = 0; i < 48; ++i)
        Next("removed " + std::to_string(100 + i));
    EXPECT_TRUE(caller::CombinationFree(keys[0], mods[0]));
}

TEST_F(Serve, RefusalsNameTheirErrorAndLeaveTheIdFree)
{
    {
        caller::OtherClient other;
        ASSERT_TRUE(other.Grab('9', MODS_CONTROL));
        Expect(Add(3, '9', MODS_CONTROL), "refused 3 " + std::to_string(REFUSED_X_TAKEN));
        Expect("remove 3\n", "invalid");
    }
    // Free once the other client has let go.
    Expect(Add(3, '9', MODS_CONTROL), "registered 3");
    ASSERT_TRUE(caller::Press(MODS_CONTROL, '9'));
    Next("press 3");
    Next("release 3");

    // Its own combination twice is refused as another's is, with or without
    // repeats, or by another VK that names the same key (both Print keys are Print).
    Expect(Add(4, '9', MODS_CONTROL), "refused 4 10");
    Expect(Add(4, '9', MODS_CONTROL | MODS_NOREPEAT), "refused 4 10");
    Expect(Add(5, 0x2C, MODS_SHIFT), "registered 5");
    Expect(Add(4, 0x2A, MODS_SHIFT), "refused 4 10");
    // Ctrl+Alt+F1 to F12 switch to a virtual terminal: the server keeps
    // them, with Super too; with Shift they are keys like any other.
    Expect(Add(4, 0x70, MODS_CONTROL | MODS_ALT), "refused 4 10");
    Expect(Add(4, 0x7B, MODS_CONTROL | MODS_ALT | MODS_WIN), "refused 4 10");
    Expect(Add(6, 0x70, MODS_CONTROL | MODS_ALT | MODS_SHIFT), "registered 6");
    ASSERT_TRUE(caller::Press(MODS_CONTROL | MODS_ALT | MODS_SHIFT, 0x70));
    Next("press 6");
    Next("release 6");
    // Keys the default layout has none for: F13, and a VK with no key at all.
    Expect(Add(4, 0x7C, 0), "refused 4 " + std::to_string(REFUSED_X_NO_KEY));
    Expect(Add(4, 0xFE, MODS_SHIFT), "refused 4 256");
    Expect("remove 4\n", "invalid");
    ExpectEnd();
}

TEST_F(Serve, AfterRemovedAnotherClientCanTakeItAtOnce)
{
    Expect(Add(1, 'R', MODS_CONTROL | MODS_SHIFT), "registered 1");
    EXPECT_FALSE(caller::CombinationFree('R', MODS_CONTROL | MODS_SHIFT));
    Expect("remove 1\n", "removed 1");
    // No waiting: the grab was gone before the reply was written.
    EXPECT_TRUE(caller::CombinationFree('R', MODS_CONTROL | MODS_SHIFT));
}

TEST_F(Serve, EndOfInputEndsItWithZeroAndFreesItsKeys)
{
    Expect(Add(1, '8', MODS_CONTROL | MODS_ALT), "registered 1");
    Expect(Add(2, '8', 0), "registered 2");
    EXPECT_FALSE(caller::CombinationFree('8', MODS_CONTROL | MODS_ALT));
    ExpectEnd();
    EXPECT_TRUE(caller::CombinationFree('8', MODS_CONTROL | MODS_ALT));
    EXPECT_TRUE(caller::CombinationFree('8', 0));
}

TEST_F(Serve, ALastLineWithoutItsLfIsAnsweredBeforeTheEnd)
{
    ASSERT_TRUE(helper.Write(Add(1, '7', MODS_ALT) + "add 2 55 2 Push\tto talk"));
    Next("registered 1");
    // The last line is read only once the input ends.
    EXPECT_EQ(Escaped(helper.ReadLine(200)), "");
    helper.CloseInput();
    Next("registered 2");
    EXPECT_EQ(Escaped(helper.ReadToEnd()), "");
    int status = -1;
    ASSERT_TRUE(helper.WaitExit(status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(caller::CombinationFree('7', MODS_CONTROL));
}

// Every command at once, and the end of the input right behind them, from a file.
TEST(ServeFromAFile, AnswersEveryCommandInOrderThenEndsWithZero)
{
    std::string commands, replies;
    for (int i = 1; i <= 1000; ++i) {
        commands += Add(i, 0x75 /* F6 */, MODS_CONTROL | MODS_SHIFT) + "nonsense\nremove " + std::to_string(i) + "\n";
        replies += Wire("registered " + std::to_string(i)) + Wire("invalid") + Wire("removed " + std::to_string(i));
    }
    char path[] = "/tmp/serve-commands-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    bool written = write(fd, commands.data(), commands.size()) == (ssize_t)commands.size() &&
                   lseek(fd, 0, SEEK_SET) == 0;
    caller::StartOptions options;
    options.stdInput = fd;
    caller::Helper helper;
    bool started = written && helper.StartHelper({SERVE_ARGUMENT}, options);
    close(fd);
    ASSERT_TRUE(started);
    EXPECT_EQ(Escaped(helper.ReadToEnd()), replies);
    int status = -1;
    ASSERT_TRUE(helper.WaitExit(status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(caller::CombinationFree(0x75, MODS_CONTROL | MODS_SHIFT));
}

}  // namespace
