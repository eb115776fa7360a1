// The C++ client recipe runs end to end: it starts the real helper, the keys
// are pressed here, and what it reported is checked line by line.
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

// The helper has ended and its combination is free for anybody again.
void ExpectGoneAndKeyFree(HANDLE helper, WORD vk, UINT modifiers = MOD_CONTROL)
{
    ExpectGone(helper, "the helper");
    EXPECT_TRUE(caller::CombinationFree(vk, modifiers)) << "the combination is still held";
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
    // Ctrl+Shift+key: the client passes the modifiers on.
    ASSERT_TRUE(StartCppClient(client, std::to_string(kCppPressKey) + " 6 2 5"));
    Handle helper{OpenStarted(NextLine(client))};
    ASSERT_NE(helper.h, nullptr);
    ASSERT_EQ(NextLine(client), "registered");
    for (int i = 1; i <= 2; ++i) {
        // Ctrl alone is not the combination: a line for it would come first.
        ASSERT_TRUE(caller::PressCtrl(kCppPressKey));
        ASSERT_TRUE(caller::Press({VK_CONTROL, VK_SHIFT}, kCppPressKey));
        EXPECT_EQ(NextLine(client), "press " + std::to_string(i));
    }
    EXPECT_EQ(NextLine(client), "helper ended, exit status 5");
    EXPECT_EQ(client.ReadToEnd(), "");
    ExpectExit(client, 0, "the client");
    ExpectGoneAndKeyFree(helper.h, kCppPressKey, MOD_CONTROL | MOD_SHIFT);
}

TEST(CppClient, ReportsARefusedCombinationAndStillQuitsTheHelper)
{
    caller::HeldHotkey hold(kCppTakenKey);
    ASSERT_TRUE(hold.held()) << GetLastError();
    Helper client;
    ASSERT_TRUE(StartCppClient(client, std::to_string(kCppTakenKey) + " 2 1 9"));
    ASSERT_NE(NextLine(client).find("started pid "), std::string::npos);
    EXPECT_EQ(NextLine(client), "refused");
    EXPECT_EQ(NextLine(client), "helper ended, exit status 9");
    ExpectExit(client, 0, "the client");
}

TEST(CppClient, ReportsAHelperThatRefusedItsModifiers)
{
    // 16 is no modifier: the helper writes nothing and ends with 2.
    Helper client;
    ASSERT_TRUE(StartCppClient(client, std::to_string(kCppPressKey) + " 16 1 0"));
    ASSERT_NE(NextLine(client).find("started pid "), std::string::npos);
    EXPECT_EQ(NextLine(client), "failed: the helper ended without a status line");
    EXPECT_EQ(NextLine(client), "helper ended, exit status 2");
    ExpectExit(client, 1, "the client");
}

TEST(CppClient, HelperEndsWithTheClientWhenTheClientIsKilled)
{
    Helper client;
    ASSERT_TRUE(StartCppClient(client, std::to_string(kCppKilledKey) + " 2 1 0"));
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
        ASSERT_TRUE(StartCppClient(client, std::string(c.how) + " 2 1 0 " + Quoted(BesideUs("stand_in_helper.exe"))));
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

}  // namespace
