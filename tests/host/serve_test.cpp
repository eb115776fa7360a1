// main2 --serve against the stand-in: what Wine cannot show. Every line is
// with the reader before either thread waits again, the exact calls each
// command makes, the error a refusal names, when the release timer exists,
// and where the reader's input ends.
#include "fake_win32.h"

#include "serve.h"

#include <gtest/gtest.h>

#include <algorithm>

using fake::world;

namespace {

using Calls = std::vector<std::string>;

// GetAsyncKeyState's answers: the high bit is down; the low one only says
// the key went down since the last call, whatever it is now.
constexpr SHORT kUp = 0, kUpSince = 0x0001;
constexpr SHORT kDown = (SHORT)0x8000, kDownSince = (SHORT)0x8001;

// Something that happens to the helper: a command line on its input, or, on
// the window's thread while the reader waits, a hotkey, a timer tick, a key
// going up or down, a refusal to come.
struct Action {
    enum Kind { kLine, kPress, kQueuePress, kTick, kKey, kRefuseTimer, kRefuseHotKey } kind;
    std::string text;  // kLine: the line with its LF
    int n;             // the id, or the key
    DWORD value;       // the key's state, or the error
};
Action Line(const std::string &text) { return {Action::kLine, text + "\n", 0, 0}; }
Action Press(int id) { return {Action::kPress, "", id, 0}; }
// A hotkey message posted to the window that waits in its queue, not yet
// fetched, stamped with the tick count of its posting.
Action QueuePress(int id, DWORD time = 0) { return {Action::kQueuePress, "", id, time}; }
Action Tick() { return {Action::kTick, "", 0, 0}; }
Action Key(int vk, SHORT state) { return {Action::kKey, "", vk, (DWORD)(WORD)state}; }
Action RefuseTimer() { return {Action::kRefuseTimer, "", 0, 0}; }
Action RefuseHotKey(int id, DWORD error) { return {Action::kRefuseHotKey, "", id, error}; }

std::string Describe(const Action &a)
{
    switch (a.kind) {
    case Action::kLine:
        return "line " + a.text.substr(0, a.text.size() - 1);
    case Action::kPress:
        return "press of " + std::to_string(a.n);
    case Action::kQueuePress:
        return "press of " + std::to_string(a.n) + " queued";
    case Action::kTick:
        return "tick";
    case Action::kKey:
        return "key " + std::to_string(a.n) + " state " + std::to_string(a.value);
    case Action::kRefuseTimer:
        return "the next SetTimer refused";
    case Action::kRefuseHotKey:
        return "id " + std::to_string(a.n) + " refused with " + std::to_string(a.value);
    }
    return "?";
}

void Do(const Action &a)
{
    switch (a.kind) {
    case Action::kLine:
        break;  // read by the reader before this
    case Action::kPress:
        fake::Deliver(WM_HOTKEY, (WPARAM)a.n);
        break;
    case Action::kQueuePress:
        world.script.push_back(fake::Message(world.window, WM_HOTKEY, (WPARAM)a.n));
        world.script.back().msg.time = a.value;
        break;
    case Action::kTick:
        // With the id the window gave its timer; after a KillTimer, one already queued.
        fake::Deliver(WM_TIMER, world.timersSet.empty() ? 1 : world.timersSet.back().id);
        break;
    case Action::kKey:
        world.keyState[a.n] = (SHORT)a.value;
        break;
    case Action::kRefuseTimer:
        world.timersToRefuse = 1;
        break;
    case Action::kRefuseHotKey:
        world.refuseHotKey[a.n] = a.value;
        break;
    }
}

// An action, the lines it must have brought to the reader by the time the
// window's thread is done with it, and then whether a release timer runs and
// how many SetTimer calls there have been in all.
struct Row {
    Action what;
    std::string out;
    bool polling = false;
    size_t timersSet = 0;
};

class Serve : public ::testing::Test {
protected:
    void SetUp() override { fake::Reset(); }
    void TearDown() override
    {
        EXPECT_FALSE(world.overran) << "a wait past the end of the script";
        EXPECT_FALSE(world.inputOverran) << "ReadFile called past the end of the input";
    }

    // Runs main2 --serve over `rows`, one after another, and ends its input.
    // The hotkey table outlives a run: every table here ends with nothing held.
    void Play(const std::vector<Row> &rows)
    {
        // Seen during the run, checked after it: standard output is the pipe until then.
        struct Seen {
            std::string out;
            bool polling;
            size_t timersSet;
        };
        std::vector<Seen> seen;
        size_t outputSoFar = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].what.kind == Action::kLine)
                world.input.push_back(fake::Read(rows[i].what.text));
            // A line's reply is looked for at the reader's next read.
            world.input.push_back(fake::WhileReaderWaits([&rows, &seen, &outputSoFar, i] {
                Do(rows[i].what);
                std::string output = fake::Output();
                seen.push_back({output.substr(outputSoFar), !world.liveTimers.empty(), world.timersSet.size()});
                outputSoFar = output.size();
            }));
        }
        world.input.push_back(fake::ReadFails(ERROR_BROKEN_PIPE));
        world.script = {fake::RunReader()};
        fake::Run run = fake::RunWinMain("--serve");
        ASSERT_EQ(seen.size(), rows.size()) << "the reader stopped early";
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i) + ": " + Describe(rows[i].what));
            EXPECT_EQ(seen[i].out, rows[i].out);
            EXPECT_EQ(seen[i].polling, rows[i].polling);
            EXPECT_EQ(seen[i].timersSet, rows[i].timersSet);
        }
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.unflushed, "");
        EXPECT_EQ(world.timerMisuses, 0) << "a timer set while it ran, or killed when there was none";
        // Every place in the queue the reader took, the command gave back.
        EXPECT_EQ(world.semaphoreMisuses, 0);
        EXPECT_EQ(world.semaphoreCount, world.semaphoreMax);
        for (const fake::TimerArgs &t : world.timersSet) {
            EXPECT_EQ(t.hwnd, world.window);
            EXPECT_EQ(t.elapse, 10u);
            EXPECT_EQ(t.proc, nullptr) << "WM_TIMER goes to the window";
        }
        for (const auto &kill : world.timersKilled) {
            EXPECT_EQ(kill.first, world.window);
            EXPECT_EQ(kill.second, world.timersSet.back().id);
        }
    }
};

TEST_F(Serve, StartsItsReaderAndWritesNothingUntilAsked)
{
    for (const char *tail : {"--serve", "  --serve \t", "--serve\r\n", "--serve --app-id org.example.App",
                             "--serve  --app-id\tcom.example.push-to_talk2 "}) {
        SCOPED_TRACE(tail);
        fake::Reset();
        world.input = {fake::ReadFails(ERROR_BROKEN_PIPE)};
        world.script = {fake::RunReader()};
        fake::Run run = fake::RunWinMain(tail);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, "");
        Calls start(world.calls.begin(), world.calls.begin() + std::min<size_t>(world.calls.size(), 14));
        EXPECT_EQ(start, (Calls{"LoadCursorA", "LoadIconA", "LoadIconA", "RegisterClassExA", "CreateWindowExA",
                                "ShowWindow", "GetCurrentThreadId", "OpenThread", "CreateSemaphoreA", "CreateThread",
                                "CloseHandle", "SleepEx", "PeekMessageA", "MsgWaitForMultipleObjectsEx"}));
        EXPECT_EQ(world.registered.lpfnWndProc, ServeProc);
        // The reader queues to this thread, and may do nothing else to it.
        EXPECT_EQ(world.openedThreads, std::vector<DWORD>{world.threadId});
        ASSERT_EQ(world.threads.size(), 1u);
        EXPECT_NE(world.threads[0].start, nullptr);
        EXPECT_EQ(world.threads[0].flags, 0u) << "a suspended reader would never read";
        EXPECT_EQ(world.closed, std::vector<HANDLE>{world.thread});
        EXPECT_GT(world.semaphoreMax, 0);
        EXPECT_EQ(world.semaphoreCount, world.semaphoreMax);
        // Queued commands run in its waits: each one alertable, and woken by any message too.
        ASSERT_FALSE(world.waits.empty());
        for (const fake::WaitArgs &w : world.waits) {
            EXPECT_EQ(w.count, 0u);
            EXPECT_EQ(w.milliseconds, INFINITE);
            EXPECT_EQ(w.wakeMask, (DWORD)QS_ALLINPUT);
            EXPECT_EQ(w.flags, (DWORD)(MWMO_ALERTABLE | MWMO_INPUTAVAILABLE));
        }
        for (const fake::SleepArgs &sleep : world.sleeps) {
            EXPECT_EQ(sleep.milliseconds, 0u);
            EXPECT_TRUE(sleep.alertable);
        }
        EXPECT_TRUE(world.hotKeys.empty());
        EXPECT_EQ(world.readerExits.size(), 1u);
    }
}

TEST_F(Serve, FailedStartsAndWrongTails)
{
    struct Case {
        const char *what;
        const char *tail;
        ATOM classAtom;
        bool window, thread;
        int exitStatus;
        const char *out;
        Calls calls;
        bool threadHandle = true, semaphore = true;
    };
    const Calls toClass = {"LoadCursorA", "LoadIconA", "LoadIconA", "RegisterClassExA"};
    Calls toWindow = toClass, toThread = toClass;
    toWindow.push_back("CreateWindowExA");
    toThread.insert(toThread.end(),
                    {"CreateWindowExA", "ShowWindow", "GetCurrentThreadId", "OpenThread", "CreateSemaphoreA"});
    Calls toReader = toThread;
    toReader.push_back("CreateThread");
    const Case cases[] = {
        {"a number after it", "--serve 65", 0xC0DE, true, true, 2, "", {}},
        {"a tab and a zero", "--serve\t0", 0xC0DE, true, true, 2, "", {}},
        {"itself twice", "--serve --serve", 0xC0DE, true, true, 2, "", {}},
        {"two more", " --serve 1 2", 0xC0DE, true, true, 2, "", {}},
        // An option it does not know is a mistake, not the one-key form's key code 0.
        {"a typo of it", "--servex", 0xC0DE, true, true, 2, "", {}},
        {"it with a blank, as one argument", "\"--serve x\"", 0xC0DE, true, true, 2, "", {}},
        {"a key code after it", "--serve65", 0xC0DE, true, true, 2, "", {}},
        {"another option", "  --help", 0xC0DE, true, true, 2, "", {}},
        {"two dashes alone", "--", 0xC0DE, true, true, 2, "", {}},
        // An app id must be one; it is the only option the serve form takes.
        {"an app id that is none", "--serve --app-id example", 0xC0DE, true, true, 2, "", {}},
        {"one with a leading digit", "--serve --app-id org.2example.App", 0xC0DE, true, true, 2, "", {}},
        {"no app id", "--serve --app-id", 0xC0DE, true, true, 2, "", {}},
        {"more after it", "--serve --app-id org.example.App 1", 0xC0DE, true, true, 2, "", {}},
        {"it first", "--app-id org.example.App --serve", 0xC0DE, true, true, 2, "", {}},
        {"class refused", "--serve", 0, true, true, 1, "-2\n", toClass},
        {"window refused", "--serve", 0xC0DE, false, true, 1, "", toWindow},
        {"its thread's handle refused", "--serve", 0xC0DE, true, true, 1, "", toThread, false},
        {"the semaphore refused", "--serve", 0xC0DE, true, true, 1, "", toThread, true, false},
        {"reader refused", "--serve", 0xC0DE, true, false, 1, "", toReader},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        world.classAtom = c.classAtom;
        if (!c.window)
            world.window = nullptr;
        if (!c.thread)
            world.thread = nullptr;
        if (!c.threadHandle)
            world.openedThread = nullptr;
        if (!c.semaphore)
            world.semaphore = nullptr;
        fake::Run run = fake::RunWinMain(c.tail);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.output, c.out);
        EXPECT_EQ(run.unflushed, "");
        EXPECT_EQ(world.calls, c.calls);
    }
}

TEST_F(Serve, CommandsAskForExactlyWhatTheySayAndRefusalsNameTheError)
{
    // clang-format off
    Play({
        {Line("add 5 254 16399"), "registered 5\n"},
        {Line("add 5 65 0"), "invalid\n"},  // in use: not asked for again
        {Line("remove 6"), "invalid\n"},    // never held: nothing to let go
        {Line("remove 5"), "removed 5\n"},
        {Line("remove 5"), "invalid\n"},
        {RefuseHotKey(7, ERROR_HOTKEY_ALREADY_REGISTERED), ""},
        {Line("add 7 65 2"), "refused 7 1409\n"},
        {Line("remove 7"), "invalid\n"},    // refused, so not held
        {RefuseHotKey(7, ERROR_ACCESS_DENIED), ""},
        {Line("add 7 65 2"), "refused 7 5\n"},
        {RefuseHotKey(7, ERROR_INVALID_PARAMETER), ""},
        {Line("add 7 65 2"), "refused 7 87\n"},
        {RefuseHotKey(7, 0), ""},           // refused without saying why
        {Line("add 7 65 2"), "refused 7 0\n"},
        {RefuseHotKey(49151, 0xFFFFFFFF), ""},  // unsigned, all 32 bits: the longest line there is
        {Line("add 49151 1 0"), "refused 49151 4294967295\n"},
        {Line("add 7 65 2"), "registered 7\n"},
        {Line("nonsense"), "invalid\n"},
        {Line("remove 7"), "removed 7\n"},
    });
    // clang-format on
    struct Registration {
        int id;
        UINT mods, vk;
    };
    const Registration asked[] = {{5, 16399, 254}, {7, 2, 65},    {7, 2, 65}, {7, 2, 65},
                                  {7, 2, 65},      {49151, 0, 1}, {7, 2, 65}};
    ASSERT_EQ(world.hotKeys.size(), std::size(asked));
    for (size_t i = 0; i < std::size(asked); ++i) {
        SCOPED_TRACE("RegisterHotKey " + std::to_string(i));
        EXPECT_EQ(world.hotKeys[i].hwnd, world.window);
        EXPECT_EQ(world.hotKeys[i].id, asked[i].id);
        EXPECT_EQ(world.hotKeys[i].modifiers, asked[i].mods);
        EXPECT_EQ(world.hotKeys[i].vk, asked[i].vk);
    }
    const std::vector<std::pair<HWND, int>> unregistered = {{world.window, 5}, {world.window, 7}};
    EXPECT_EQ(world.unregistered, unregistered);
    EXPECT_TRUE(world.timersSet.empty());
}

TEST_F(Serve, TimerRunsOnlyWhileAKeyIsHeldAndReleaseWaitsForTheKeyUp)
{
    // Id 1 is key 65, id 2 key 66.
    // clang-format off
    Play({
        {Line("add 1 65 0"), "registered 1\n", false, 0},
        {Line("add 2 66 6"), "registered 2\n", false, 0},
        {Key(65, kDown), "", false, 0},
        {Press(1), "press 1\n", true, 1},
        {Press(1), "press 1\n", true, 1},  // a repeat: the same timer
        {Tick(), "", true, 1},
        {Key(66, kDown), "", true, 1},
        {Press(2), "press 2\n", true, 1},  // a second key held: still the one timer
        {Key(65, kUpSince), "", true, 1},  // up, though it went down since the last look
        {Tick(), "release 1\n", true, 1},  // 2 is still held
        {Key(66, kUp), "", true, 1},
        {Tick(), "release 2\n", false, 1},
        {Tick(), "", false, 1},            // one already queued when the timer went
        {Press(2), "press 2\n", true, 2},  // up before the first look
        {Tick(), "release 2\n", false, 2},
        {Press(7), "press 7\n", false, 2},  // not an id we hold: nothing to watch
        // Removed while held: no release, and the timer goes with the last of them.
        {Key(65, kDown), "", false, 2},
        {Press(1), "press 1\n", true, 3},
        {Key(66, kDownSince), "", true, 3},
        {Press(2), "press 2\n", true, 3},
        {Line("remove 1"), "removed 1\n", true, 3},
        {Key(65, kUp), "", true, 3},
        {Tick(), "", true, 3},
        {Line("remove 2"), "removed 2\n", false, 3},
        {Key(66, kUp), "", false, 3},
        {Tick(), "", false, 3},
    });
    // clang-format on
    EXPECT_EQ(world.timersKilled.size(), 3u);
}

// GetAsyncKeyState answers 0 for every key while another desktop has the
// keyboard (the lock screen, a UAC prompt): each hold ends at that look,
// once, though its key may still be down, and the timer goes with them. A
// press when the desktop is back is a new hold.
TEST_F(Serve, KeysThatCannotBeReadEndTheirHoldsAtOnce)
{
    // clang-format off
    Play({
        {Line("add 1 65 0"), "registered 1\n", false, 0},
        {Line("add 2 66 0"), "registered 2\n", false, 0},
        {Key(65, kDown), "", false, 0},
        {Press(1), "press 1\n", true, 1},
        {Key(66, kDown), "", true, 1},
        {Press(2), "press 2\n", true, 1},
        {Tick(), "", true, 1},
        // Blind: both read 0 at the same look.
        {Key(65, kUp), "", true, 1},
        {Key(66, kUp), "", true, 1},
        {Tick(), "release 1\nrelease 2\n", false, 1},
        {Tick(), "", false, 1},
        // Back, key 2 still down: its next press holds anew, with its own release.
        {Key(66, kDown), "", false, 1},
        {Press(2), "press 2\n", true, 2},
        {Tick(), "", true, 2},
        {Key(66, kUp), "", true, 2},
        {Tick(), "release 2\n", false, 2},
        {Line("remove 1"), "removed 1\n", false, 2},
        {Line("remove 2"), "removed 2\n", false, 2},
    });
    // clang-format on
    EXPECT_EQ(world.timersKilled.size(), 2u);
}

TEST_F(Serve, RefusedTimerIsAskedForAgainAtAnotherKeysPress)
{
    // clang-format off
    Play({
        {Line("add 3 67 0"), "registered 3\n", false, 0},
        {Line("add 4 68 0"), "registered 4\n", false, 0},
        {RefuseTimer(), "", false, 0},
        {Key(67, kDown), "", false, 0},
        {Press(3), "press 3\n", false, 1},
        {Key(68, kDown), "", false, 1},
        {Press(4), "press 4\n", true, 2},
        {Key(67, kUp), "", true, 2},
        {Tick(), "release 3\n", true, 2},
        {Key(68, kUp), "", true, 2},
        {Tick(), "release 4\n", false, 2},
        // Refused, then removed before another press: no timer to kill.
        {RefuseTimer(), "", false, 2},
        {Key(67, kDown), "", false, 2},
        {Press(3), "press 3\n", false, 3},
        {Line("remove 3"), "removed 3\n", false, 3},
        {Key(67, kUp), "", false, 3},
        {Line("remove 4"), "removed 4\n", false, 3},
    });
    // clang-format on
}

// A Pressed() that returned at a hotkey it already marks down, before it
// asked for the timer again, failed here: after one refused SetTimer a lone
// hotkey never polled and its release never came.
TEST_F(Serve, RefusedTimerIsAskedForAgainAtTheSameKeysNextPress)
{
    // clang-format off
    Play({
        {Line("add 5 69 16384"), "registered 5\n", false, 0},
        {RefuseTimer(), "", false, 0},
        {Key(69, kDown), "", false, 0},
        {Press(5), "press 5\n", false, 1},
        {Key(69, kUp), "", false, 1},
        {Key(69, kDown), "", false, 1},
        {Press(5), "press 5\n", true, 2},
        {Key(69, kUp), "", true, 2},
        {Tick(), "release 5\n", false, 2},
        {Line("remove 5"), "removed 5\n", false, 2},
    });
    // clang-format on
}

TEST_F(Serve, PressesStillQueuedAtARemoveComeBeforeItsReply)
{
    // clang-format off
    Play({
        {Line("add 1 65 0"), "registered 1\n", false, 0},
        {Line("add 2 66 0"), "registered 2\n", false, 0},
        {QueuePress(1), "", false, 0},
        {QueuePress(2), "", false, 0},
        {QueuePress(1), "", false, 0},
        // Every press waiting is written before the reply, so none of id 1 comes after it.
        {Line("remove 1"), "press 1\npress 2\npress 1\nremoved 1\n", true, 1},
        {Line("add 1 67 1"), "registered 1\n", true, 1},
        {Tick(), "release 2\n", false, 1},
        {Line("remove 2"), "removed 2\n", false, 1},
        {Line("remove 1"), "removed 1\n", false, 1},
    });
    // clang-format on
}

TEST_F(Serve, ARemoveTakesOnlyThePressesPostedUntilItBegan)
{
    // The tick count about to wrap: a press posted after the remove began
    // carries a smaller number than those before it.
    world.tickCount = 0xFFFFFFFE;
    // clang-format off
    Play({
        {Line("add 1 65 0"), "registered 1\n", false, 0},
        {QueuePress(1, 0xFFFFFFF0), "", false, 0},
        {QueuePress(1, 0xFFFFFFFE), "", false, 0},  // in the same tick
        {QueuePress(7, 1), "", false, 0},           // after: taken, and the last one
        {QueuePress(1, 2), "", false, 0},
        // Anyone may post a WM_HOTKEY, for ever: what came after is not waited for.
        {Line("remove 1"), "press 1\npress 1\npress 7\nremoved 1\n", false, 1},
        // The one left waits for the loop, or for the next remove.
        {Line("add 1 67 1"), "registered 1\n", false, 1},
        {Line("remove 1"), "press 1\nremoved 1\n", false, 2},
    });
    // clang-format on
}

TEST_F(Serve, TheEndOfInputLetsGoOfEveryHotkeyBeforeItEnds)
{
    world.input = {fake::Read("add 1 65 0\nadd 2 66 6\nadd 3 67 0\nremove 2\n"), fake::ReadFails(ERROR_BROKEN_PIPE)};
    world.script = {fake::RunReader()};
    fake::Run run = fake::RunWinMain("--serve");
    EXPECT_EQ(run.exitStatus, 0);
    std::vector<std::pair<HWND, int>> unregistered = {{world.window, 2}, {world.window, 3}, {world.window, 1}};
    EXPECT_EQ(world.unregistered, unregistered);
    // All of them before the quit: free by the time its caller sees it end.
    auto quit = std::find(world.calls.begin(), world.calls.end(), "PostQuitMessage");
    ASSERT_NE(quit, world.calls.end());
    EXPECT_EQ(std::count(world.calls.begin(), quit, "UnregisterHotKey"), 3);
}

TEST_F(Serve, CommandThatCannotBeQueuedEndsItWithOne)
{
    world.queuesToRefuse = 1;
    world.input = {fake::Read("add 1 65 0\nadd 2 66 0\n"), fake::ReadFails(ERROR_BROKEN_PIPE)};
    world.script = {fake::RunReader()};
    fake::Run run = fake::RunWinMain("--serve");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(world.hotKeys.empty());
    ASSERT_EQ(world.threadMessages.size(), 1u);
    EXPECT_EQ(world.threadMessages[0].threadId, world.threadId);
    EXPECT_EQ(world.threadMessages[0].message, (UINT)WM_QUIT);
    EXPECT_EQ(world.threadMessages[0].wParam, 1u);
    // The reader stopped there: nothing more queued, and the rest left unread.
    EXPECT_EQ(world.queued.size(), 1u);
    EXPECT_EQ(world.input.size(), 1u);
}

std::vector<fake::Chunk> Bytewise(const std::string &bytes)
{
    std::vector<fake::Chunk> chunks;
    for (char c : bytes)
        chunks.push_back(fake::Read(std::string(1, c)));
    return chunks;
}

template <typename... More> std::vector<fake::Chunk> Then(std::vector<fake::Chunk> chunks, More... more)
{
    (chunks.push_back(more), ...);
    return chunks;
}

TEST_F(Serve, ReaderEndsWhereItsInputDoes)
{
    using fake::Read;
    using fake::ReadFails;
    struct Case {
        const char *what;
        DWORD fileType;
        std::vector<fake::Chunk> input;
        std::vector<std::string> replies;
        size_t unread;  // chunks left when it ended
    };
    const std::string blanks(100000, ' ');
    const Case cases[] = {
        {"a line in pieces, its CR ending one read and its LF starting the next",
         FILE_TYPE_PIPE,
         {Read("add 1 6"), Read("5 0\r"), Read("\nremove"), Read(" 1\n"), ReadFails(ERROR_BROKEN_PIPE)},
         {"registered 1\n", "removed 1\n"},
         0},
        {"every byte a read of its own",
         FILE_TYPE_PIPE,
         Then(Bytewise("add 2 65 0\r\nremove 2\n"), ReadFails(ERROR_BROKEN_PIPE)),
         {"registered 2\n", "removed 2\n"},
         0},
        {"commands in one read, each answered before the next is taken",
         FILE_TYPE_PIPE,
         {Read("add 3 65 0\nadd 4 66 0\nremove 3\nremove 4\n"), ReadFails(ERROR_BROKEN_PIPE)},
         {"registered 3\n", "registered 4\n", "removed 3\n", "removed 4\n"},
         0},
        {"a line longer than many reads",
         FILE_TYPE_PIPE,
         {Read("add" + blanks + "5 65 0\nremove 5" + blanks + "\n"), ReadFails(ERROR_BROKEN_PIPE)},
         {"registered 5\n", "removed 5\n"},
         0},
        {"zero-byte reads of a pipe are not its end",
         FILE_TYPE_PIPE,
         {Read("add 6 65 0\n"), Read(""), Read(""), Read("remove 6\n"), ReadFails(ERROR_BROKEN_PIPE)},
         {"registered 6\n", "removed 6\n"},
         0},
        {"a zero-byte read of a file is its end",
         FILE_TYPE_DISK,
         {Read("add 7 65 0\nremove 7\n"), Read(""), Read("add 8 65 0\n")},
         {"registered 7\n", "removed 7\n"},
         1},
        {"and of a console", FILE_TYPE_CHAR, {Read("remove 9\n"), Read(""), Read("add 9 65 0\n")}, {"invalid\n"}, 1},
        {"an empty file", FILE_TYPE_DISK, {Read("")}, {}, 0},
        {"a failed read is the end of a pipe",
         FILE_TYPE_PIPE,
         {Read("add 10 65 0\nremove 10\n"), ReadFails(ERROR_BROKEN_PIPE), Read("add 11 65 0\n")},
         {"registered 10\n", "removed 10\n"},
         1},
        {"and of a file",
         FILE_TYPE_DISK,
         {Read("remove 12\n"), ReadFails(ERROR_ACCESS_DENIED), Read("add 12 65 0\n")},
         {"invalid\n"},
         1},
        {"no standard input at all", FILE_TYPE_UNKNOWN, {ReadFails(ERROR_INVALID_HANDLE)}, {}, 0},
        {"a last line without its LF is a command, answered before the end",
         FILE_TYPE_PIPE,
         {Read("add 13 65 0\nremove 13\nadd 14 65 0"), ReadFails(ERROR_BROKEN_PIPE)},
         {"registered 13\n", "removed 13\n", "registered 14\n"},
         0},
        {"of a file too, its CR dropped",
         FILE_TYPE_DISK,
         {Read("add 15 65 0\nremove 15\r"), Read("")},
         {"registered 15\n", "removed 15\n"},
         0},
        {"and blanks alone are a line",
         FILE_TYPE_PIPE,
         {Read("add 16 65 0\n  \t"), ReadFails(ERROR_BROKEN_PIPE)},
         {"registered 16\n", "invalid\n"},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        world.fileType = c.fileType;
        world.input.assign(c.input.begin(), c.input.end());
        world.script = {fake::RunReader()};
        fake::Run run = fake::RunWinMain("--serve");

        // The end of the input ends the helper, cleanly.
        EXPECT_EQ(world.readerExits.size(), 1u);
        EXPECT_EQ(world.quitsPosted, std::vector<int>{0});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(world.input.size(), c.unread);

        std::string expected;
        for (const std::string &reply : c.replies)
            expected += reply;
        EXPECT_EQ(run.output, expected);
        EXPECT_EQ(run.unflushed, "");
        // Every command, then the end, each queued to the window's thread as
        // it ends, in the order they came.
        ASSERT_EQ(world.queued.size(), c.replies.size() + 1);
        std::string sofar;
        for (size_t i = 0; i < c.replies.size(); ++i) {
            sofar += c.replies[i];
            EXPECT_EQ(world.outputAfterQueued[i], sofar) << "command " << i;
            EXPECT_EQ(world.queued[i].func, world.queued[0].func);
        }
        if (world.queued.size() > 1) {
            EXPECT_NE(world.queued.back().func, world.queued[0].func) << "the end is not a command";
        }
        for (const fake::QueuedCall &q : world.queued)
            EXPECT_EQ(q.thread, world.openedThread);

        EXPECT_EQ(world.stdHandlesAsked, std::vector<DWORD>{STD_INPUT_HANDLE});
        EXPECT_EQ(world.fileTypesAsked, std::vector<HANDLE>{world.stdInput});
        for (const fake::ReadArgs &r : world.reads) {
            EXPECT_EQ(r.handle, world.stdInput);
            EXPECT_GT(r.size, 0u);
            EXPECT_EQ(r.overlapped, nullptr);
        }
    }
}

}  // namespace
