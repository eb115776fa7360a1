// What a design costs while nobody presses its key: CPU over a span of
// nothing, and over a span of other keys typed.
#include "designs.h"
#include "usage.h"

using caller::Helper;
using caller::NowUs;

namespace bench {

// Wine answers GetProcessTimes on another process with the caller's own
// times: seen when a child that ended at once reports our busy 200 ms.
void CheckProcessTimes(Results &)
{
    double until = NowUs() + 200000;
    while (NowUs() < until) {
    }
    Helper h;
    if (!h.Start(Exe("bench_empty.exe")) || h.ReadLine() != "0\r\n")
        Fail("the empty exe did not start");
    DWORD code;
    h.WaitExit(code);
    gProcessTimesWork = ProcessCpuMs(h.process()) != ProcessCpuMs(GetCurrentProcess());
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

// CPU of one design alone: over IdleMs() of nothing (if idle), then over
// `typed` keystrokes of other keys. A press before each part makes sure the
// design is in its loop and has handled everything sent before.
Cost MeasureCost(const char *exe, WORD vk, bool idle, int typed)
{
    Cost c;
    Helper h;
    StartOrFail(h, Command(exe, vk));
    SyncPress(h, vk, "after the start", c.sync);
    if (idle) {
        double c0 = CpuMs(h.process());
        Sleep(IdleMs());
        c.idleMs = CpuMs(h.process()) - c0;
    }
    double c1 = CpuMs(h.process()), p1 = ProcessCpuMs(h.process()), b1 = ProcessCpuMs(GetCurrentProcess());
    TypeOtherKeys(typed);
    SyncPress(h, vk, "after the typing", c.sync);
    c.typingMs = CpuMs(h.process()) - c1;
    c.typingByProcessTimesMs = ProcessCpuMs(h.process()) - p1;
    c.benchTypingMs = ProcessCpuMs(GetCurrentProcess()) - b1;
    h.PostQuit(0);
    c.tail = h.ReadToEnd();
    DWORD code;
    if (!h.WaitExit(code))
        Fail("did not end on a quit");
    return c;
}

}  // namespace

void HelperCost(Results &r) { r.helperCost = MeasureCost(r.helper.exe, kIdleHelperKey, true, Typed()); }
void HookCost(Results &r) { r.hookCost = MeasureCost(r.hook.exe, kIdleHookKey, true, Typed()); }
void PollCost(Results &r) { r.pollCost = MeasureCost(r.poll.exe, kIdlePollKey, true, Typed()); }
void CountedCost(Results &r) { r.counted = MeasureCost("bench_main2_counted.exe", kCountedKey, false, CountedTyped()); }

}  // namespace bench
