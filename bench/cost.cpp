// What a design costs while nobody presses its key: CPU over a span of
// nothing, and over a span of other keys typed.
#include "designs.h"

using caller::Helper;
using caller::NowUs;

namespace bench {

// Wine answers GetProcessTimes on another process with the caller's own
// times: seen when a child that ended at once reports our busy 200 ms.
void CheckProcessTimes(Results &r)
{
    double until = NowUs() + 200000;
    while (NowUs() < until) {
    }
    Helper h;
    if (!h.Start(Exe(kEmptyExe)) || h.ReadLine() != "0\r\n")
        Fail("the empty exe did not start");
    DWORD code;
    h.WaitExit(code);
    r.cpu.processTimesWork = ProcessCpuMs(h.process()) != ProcessCpuMs(GetCurrentProcess());
    Progress(1, 1);
}

namespace {

void TypeOtherKeys(int n)
{
    double start = NowUs();
    for (int i = 0; i < n; ++i) {
        SleepUntil(start + i * kTypePaceUs);
        if (!caller::Press({}, kTypedKeys[i % (sizeof kTypedKeys - 1)]))
            Fail("SendInput refused a keystroke");
        Progress(i + 1, n);
    }
}

// CPU of one design alone, which holds Ctrl+vk: over the idle span of
// nothing (if idle), then over `typed` keystrokes of other keys. A press
// before each part makes sure the design is in its loop and has handled
// everything sent before; a design that watches a pressed key until it is up
// has said so (`released`) before the idle span starts.
Cost MeasureCost(const Results &r, Helper &h, WORD vk, bool idle, int typed, const std::string &released = "")
{
    Cost c;
    SyncPress(h, vk, "after the start", c.sync);
    if (!released.empty())
        AwaitLine(h, released, "after the press that follows the start");
    if (idle) {
        double c0 = r.cpu.Ms(h.process());
        Sleep(r.scale.idleMs);
        c.idleMs = r.cpu.Ms(h.process()) - c0;
    }
    double c1 = r.cpu.Ms(h.process()), p1 = ProcessCpuMs(h.process()), b1 = ProcessCpuMs(GetCurrentProcess());
    TypeOtherKeys(typed);
    SyncPress(h, vk, "after the typing", c.sync);
    c.typingMs = r.cpu.Ms(h.process()) - c1;
    c.typingByProcessTimesMs = ProcessCpuMs(h.process()) - p1;
    c.benchTypingMs = ProcessCpuMs(GetCurrentProcess()) - b1;
    return c;
}

// An exe that takes the key code and ends on a quit; what it writes after
// its answers is kept (the counted copy's counts).
Cost OneKeyCost(const Results &r, const char *exe, WORD vk, bool idle, int typed)
{
    Helper h;
    StartOrFail(h, Command(exe, vk));
    Cost c = MeasureCost(r, h, vk, idle, typed);
    h.PostQuit(0);
    c.tail = h.ReadToEnd();
    DWORD code;
    if (!h.WaitExit(code))
        Fail("did not end on a quit");
    return c;
}

}  // namespace

void HelperCost(Results &r) { r.helperCost = OneKeyCost(r, kHelperExe, kIdleHelperKey, true, r.scale.typed); }
void HookCost(Results &r) { r.hookCost = OneKeyCost(r, kHookExe, kIdleHookKey, true, r.scale.typed); }
void PollCost(Results &r) { r.pollCost = OneKeyCost(r, kPollExe, kIdlePollKey, true, r.scale.typed); }
void CountedCost(Results &r) { r.counted = OneKeyCost(r, kCountedExe, kCountedKey, false, r.scale.countedTyped); }

// The serve form polls a pressed key until it is up, so its idle span starts
// once it has reported the release.
void ServeCost(Results &r)
{
    Helper h;
    StartServeOrFail(h, kIdleServeKey);
    Cost c = MeasureCost(r, h, kIdleServeKey, true, r.scale.typed, "release 1\r\n");
    EndServeOrFail(h);
    r.serveCost = c;
}

}  // namespace bench
