// The client recipes run end to end: the C++ client and the Node.js client
// start the real helper, the keys are pressed here, and what each client
// reported is checked line by line.
#include "caller.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

using caller::BesideUs;
using caller::Helper;
using caller::Quoted;

namespace {

// Each test takes its own key, so a helper left by one cannot answer another.
constexpr WORD kCppPressKey = 'K';
constexpr WORD kCppTakenKey = 'L';
constexpr WORD kCppKilledKey = 'M';
constexpr WORD kNodeKillKey = 'N';
constexpr WORD kNodeTakenKey = 'O';
constexpr WORD kNodeExitKey = 'P';

// node.exe starts slowly on a cold machine.
constexpr DWORD kNodeStartMs = 60000;

// A line of the client's output without its line break; "" at the deadline.
std::string NextLine(Helper &client, DWORD timeoutMs = caller::kDeadlineMs)
{
    std::string line = client.ReadLine(timeoutMs);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// The helper named by a "started pid N" line, opened so that we can watch it end.
HANDLE OpenStarted(const std::string &line)
{
    const std::string prefix = "started pid ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    DWORD pid = strtoul(line.c_str() + prefix.size(), nullptr, 10);
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
}

struct Handle {
    HANDLE h;
    ~Handle()
    {
        if (h)
            CloseHandle(h);
    }
};

// Ends the helper if it is still running, so that a failure leaves nothing behind.
void ExpectGone(HANDLE helper, const char *what)
{
    if (WaitForSingleObject(helper, caller::kDeadlineMs) == WAIT_OBJECT_0)
        return;
    ADD_FAILURE() << what << " is still running";
    TerminateProcess(helper, 255);
    WaitForSingleObject(helper, caller::kDeadlineMs);
}

// The helper has ended and Ctrl+key is free for anybody again.
void ExpectGoneAndKeyFree(HANDLE helper, WORD vk)
{
    ExpectGone(helper, "the helper");
    EXPECT_TRUE(caller::CombinationFree(vk)) << "Ctrl+key is still held";
}

void ExpectExit(const Helper &process, DWORD expected, const char *what)
{
    DWORD code = 0;
    ASSERT_TRUE(process.WaitExit(code)) << what << " is still running";
    EXPECT_EQ(code, expected) << what;
}

bool StartCppClient(Helper &client, const std::string &args)
{
    return client.Start(Quoted(BesideUs("hotkey_client.exe")) + " " + args);
}

TEST(CppClient, ReportsEachPressAndQuitsTheHelperWithItsCode)
{
    Helper client;
    ASSERT_TRUE(StartCppClient(client, std::to_string(kCppPressKey) + " 2 5"));
    Handle helper{OpenStarted(NextLine(client))};
    ASSERT_NE(helper.h, nullptr);
    ASSERT_EQ(NextLine(client), "registered");
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(caller::PressCtrl(kCppPressKey));
        EXPECT_EQ(NextLine(client), "press " + std::to_string(i));
    }
    EXPECT_EQ(NextLine(client), "helper ended, exit status 5");
    EXPECT_EQ(client.ReadToEnd(), "");
    ExpectExit(client, 0, "the client");
    ExpectGoneAndKeyFree(helper.h, kCppPressKey);
}

TEST(CppClient, ReportsARefusedCombinationAndStillQuitsTheHelper)
{
    caller::HeldHotkey hold(kCppTakenKey);
    ASSERT_TRUE(hold.held()) << GetLastError();
    Helper client;
    ASSERT_TRUE(StartCppClient(client, std::to_string(kCppTakenKey) + " 1 9"));
    ASSERT_NE(NextLine(client).find("started pid "), std::string::npos);
    EXPECT_EQ(NextLine(client), "refused");
    EXPECT_EQ(NextLine(client), "helper ended, exit status 9");
    ExpectExit(client, 0, "the client");
}

TEST(CppClient, HelperEndsWithTheClientWhenTheClientIsKilled)
{
    Helper client;
    ASSERT_TRUE(StartCppClient(client, std::to_string(kCppKilledKey) + " 1 0"));
    Handle helper{OpenStarted(NextLine(client))};
    ASSERT_NE(helper.h, nullptr);
    ASSERT_EQ(NextLine(client), "registered");
    ASSERT_TRUE(TerminateProcess(client.process(), 3));
    ExpectGoneAndKeyFree(helper.h, kCppKilledKey);
}

TEST(CppClient, TellsFailedSetupsApart)
{
    struct Case {
        const char *how;  // the stand-in's mode, see stand_in_helper.cpp
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"1", {"failed: the helper could not register its window class", "helper ended, exit status 1"}},
        {"2", {"failed: the helper ended without a status line", "helper ended, exit status 1"}},
        {"3", {"failed: no status line in time"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("stand-in mode ") + c.how);
        Helper client;
        ASSERT_TRUE(StartCppClient(client, std::string(c.how) + " 1 0 " + Quoted(BesideUs("stand_in_helper.exe"))));
        std::string started = NextLine(client);
        ASSERT_NE(started.find("started pid "), std::string::npos) << started;
        // Only the hung one is sure to be there still.
        bool hangs = c.lines.size() == 1;
        Handle helper{hangs ? OpenStarted(started) : nullptr};
        ASSERT_EQ(helper.h != nullptr, hangs);
        for (const std::string &expected : c.lines)
            EXPECT_EQ(NextLine(client), expected);
        EXPECT_EQ(client.ReadToEnd(), "");
        ExpectExit(client, 1, "the client");
        // A hung helper goes with the client's job.
        if (hangs)
            ExpectGone(helper.h, "the stand-in");
    }
}

// node.exe: the one the build names, else the first on PATH, else none.
std::string FindNode()
{
    if (const char *named = getenv("HOTKEY_NODE"))
        return named;
    char path[MAX_PATH];
    DWORD n = SearchPathA(nullptr, "node.exe", nullptr, MAX_PATH, path, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

std::string ExampleScript()
{
    const char *named = getenv("HOTKEY_NODE_EXAMPLE");
    return named ? named : "";
}

// The lines the Node client appends to its log, one at a time.
class EventLog {
public:
    EventLog(const std::string &path) : path_(path) { DeleteFileA(path_.c_str()); }
    ~EventLog() { DeleteFileA(path_.c_str()); }
    const std::string &path() const { return path_; }

    // The next whole line, "" if none came by the deadline or before node ended.
    std::string Next(HANDLE node, DWORD timeoutMs = caller::kDeadlineMs)
    {
        DWORD deadline = GetTickCount() + timeoutMs;
        for (;;) {
            std::string all = Contents();
            size_t end = all.find('\n', taken_);
            if (end != std::string::npos) {
                std::string line = all.substr(taken_, end - taken_);
                taken_ = end + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            LONG left = (LONG)(deadline - GetTickCount());
            if (left <= 0)
                return "";
            // Node writes the file, not a pipe we could wait on: look again
            // shortly, or at once when node ends.
            if (WaitForSingleObject(node, left < 20 ? (DWORD)left : 20) == WAIT_OBJECT_0) {
                all = Contents();
                end = all.find('\n', taken_);
                if (end == std::string::npos)
                    return "";
            }
        }
    }

private:
    std::string Contents() const
    {
        HANDLE f = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return "";
        std::string data;
        char buf[4096];
        DWORD n;
        while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0)
            data.append(buf, n);
        CloseHandle(f);
        return data;
    }

    std::string path_;
    size_t taken_ = 0;
};

TEST(NodeClient, ReportsRegistrationOrRefusalAndEachPressThenEndsTheHelper)
{
    const std::string node = FindNode();
    if (node.empty())
        GTEST_SKIP() << "no node.exe: set HOTKEY_NODE, or put Node.js on PATH";
    ASSERT_NE(GetFileAttributesA(node.c_str()), INVALID_FILE_ATTRIBUTES)
        << node << " is missing: scripts/install-deps.sh puts it there";
    const std::string script = ExampleScript();
    ASSERT_FALSE(script.empty()) << "HOTKEY_NODE_EXAMPLE must name examples/node/example.js";

    struct Case {
        const char *what;
        WORD key;
        bool taken;
        int presses;
        const char *ending;
        std::vector<std::string> after;  // the lines after the presses
        bool killed;                     // the helper ends with stop()'s status 1
    };
    const Case cases[] = {
        {"stop() after two presses", kNodeKillKey, false, 2, "kill", {"exit null SIGTERM"}, true},
        {"node exits after a press", kNodeExitKey, false, 1, "exit", {}, false},
        {"refused", kNodeTakenKey, true, 0, "kill", {"exit null SIGTERM"}, true},
    };
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        caller::HeldHotkey hold(c.key, 1, c.taken);
        ASSERT_EQ(hold.held(), c.taken) << GetLastError();
        EventLog log(std::string(temp) + "hotkey-node-" + std::to_string(GetCurrentProcessId()) + ".log");

        // On a pipe, with no standard error: node.exe under Wine fails on a
        // console it inherits (EBADF), and what it says lands in the failure.
        Helper client;
        ASSERT_TRUE(client.Start(Quoted(node) + " " + Quoted(script) + " " + Quoted(caller::HelperPath()) + " " +
                                     std::to_string(c.key) + " " + std::to_string(c.presses) + " " + c.ending + " " +
                                     Quoted(log.path()),
                                 {}))
            << GetLastError();
        std::string started = log.Next(client.process(), kNodeStartMs);
        ASSERT_NE(started.find("started pid "), std::string::npos) << started;
        // Opened while it waits for presses, so that its end can be watched;
        // a refused one may be gone already.
        Handle helper{c.taken ? nullptr : OpenStarted(started)};
        ASSERT_EQ(helper.h != nullptr, !c.taken);
        ASSERT_EQ(log.Next(client.process()), c.taken ? "refused" : "registered");
        for (int i = 1; i <= c.presses; ++i) {
            ASSERT_TRUE(caller::PressCtrl(c.key));
            EXPECT_EQ(log.Next(client.process()), "press " + std::to_string(i));
        }
        for (const std::string &expected : c.after)
            EXPECT_EQ(log.Next(client.process()), expected);
        ExpectExit(client, 0, "node");
        EXPECT_EQ(client.ReadToEnd(), "") << "node wrote to its standard output";
        EXPECT_EQ(log.Next(client.process(), 0), "") << "more events than expected";
        if (c.taken)
            continue;
        ExpectGoneAndKeyFree(helper.h, c.key);
        if (c.killed) {
            DWORD code = 0;
            EXPECT_TRUE(GetExitCodeProcess(helper.h, &code));
            EXPECT_EQ(code, 1u) << "stop() is TerminateProcess with status 1";
        }
    }
}

}  // namespace
