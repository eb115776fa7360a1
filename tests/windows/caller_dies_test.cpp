// An app that starts the helper and dies: without a job the helper stays,
// holding the combination; inside a kill-on-close job it ends with the app,
// and so does the serve form, whose input closes with it.
#include "edge_common.h"

#include <stdio.h>

using caller::Escaped;
using caller::Helper;
using namespace edge;

namespace {

constexpr WORD kJobKey = 'S';
constexpr WORD kNoJobKey = 'T';
constexpr WORD kServeKey = VK_F4;

std::string ParentPath() { return caller::BesideUs("caller_parent.exe"); }

// The helper the parent started, ended here whatever the test found.
struct Orphan {
    HANDLE process = nullptr;
    DWORD threadId = 0;
    ~Orphan()
    {
        if (process) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process, 255);
                WaitForSingleObject(process, caller::kDeadlineMs);
            }
            CloseHandle(process);
        }
    }
};

// Starts the parent, takes the helper's ids from its first line and the
// helper's status line after it, then terminates the parent.
void StartAndKillParent(Helper &parent, Orphan &orphan, const char *how, WORD key, const std::string &status = kZero)
{
    ASSERT_TRUE(caller::CombinationFree(key));
    ASSERT_TRUE(parent.Start(caller::Quoted(ParentPath()) + " " + how + std::to_string(key)));
    std::string ids = parent.ReadLine();
    DWORD pid = 0;
    ASSERT_EQ(sscanf(ids.c_str(), "%lu %lu", &pid, &orphan.threadId), 2) << Escaped(ids);
    orphan.process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_NE(orphan.process, nullptr) << GetLastError();
    ASSERT_EQ(Escaped(parent.ReadLine()), status);
    ASSERT_FALSE(caller::CombinationFree(key));

    ASSERT_TRUE(TerminateProcess(parent.process(), 9));
    DWORD exitCode = 0;
    ASSERT_TRUE(parent.WaitExit(exitCode));
}

TEST(CallerDies, InsideAKillOnCloseJobTheHelperEndsWithIt)
{
    Helper parent;
    Orphan helper;
    StartAndKillParent(parent, helper, "--job ", kJobKey);
    ASSERT_EQ(WaitForSingleObject(helper.process, caller::kDeadlineMs), WAIT_OBJECT_0) << "the helper outlived the job";
    DWORD exitCode = 0;
    GetExitCodeProcess(helper.process, &exitCode);
    printf("helper ended by the job with exit status %lu\n", exitCode);
    EXPECT_TRUE(caller::WaitCombinationFree(kJobKey)) << "the combination is still taken";
    // The pipe it shared with the parent is closed at last.
    EXPECT_EQ(Escaped(parent.ReadToEnd()), "");
    EXPECT_TRUE(parent.AtEnd());
}

TEST(CallerDies, WithoutAJobTheHelperRunsOnHoldingTheCombination)
{
    Helper parent;
    Orphan helper;
    StartAndKillParent(parent, helper, "", kNoJobKey);

    // Alive after the parent's end: it still answers a press on the pipe it inherited.
    ASSERT_TRUE(caller::PressCtrl(kNoJobKey));
    EXPECT_EQ(Escaped(parent.ReadLine()), kPress);
    EXPECT_EQ(WaitForSingleObject(helper.process, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_FALSE(caller::CombinationFree(kNoJobKey)) << "the orphan let the combination go";

    // Only a quit (or a kill) ends it.
    ASSERT_TRUE(PostThreadMessageA(helper.threadId, WM_QUIT, 8, 0));
    ASSERT_EQ(WaitForSingleObject(helper.process, caller::kDeadlineMs), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(helper.process, &exitCode);
    EXPECT_EQ(exitCode, 8u);
    EXPECT_TRUE(caller::WaitCombinationFree(kNoJobKey));
}

TEST(CallerDies, TheServeFormEndsWithItsCallersInput)
{
    Helper parent;
    Orphan helper;
    StartAndKillParent(parent, helper, "--serve ", kServeKey, "registered 1\\r\\n");
    // No job: the end of its input alone ends it, soon, with status 0.
    ASSERT_EQ(WaitForSingleObject(helper.process, 2000), WAIT_OBJECT_0) << "the helper outlived its caller";
    DWORD exitCode = 99;
    GetExitCodeProcess(helper.process, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(caller::CombinationFree(kServeKey)) << "the combination is still taken";
    EXPECT_EQ(Escaped(parent.ReadToEnd()), "");
}

}  // namespace
