// What a design costs while nobody presses its key: CPU over a span of
// nothing, and over a span of other keys typed.
#include "designs.h"

#include "protocol.h"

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

namespace {

// Ctrl+vk held for kHeldUs from its press line on, then let go until the
// serve form has said so: its CPU over the held span. A release it reports
// while the key is still down is kept in `early`, in ms into the hold.
// Wine answers GetAsyncKeyState "up" from the thread's last answer for up
// to 50 ms while the process has seen no key change, so a hold that starts
// sooner after the last release is taken for released at the first look:
// each hold starts kHoldGapUs after the release before it, as a user's
// next hold would (release_early counts what a quicker pace gets).
double HoldOnce(const Results &r, Helper &h, WORD vk, std::vector<double> &early)
{
    SleepUntil(NowUs() + kHoldGapUs);
    if (!caller::KeysDown({VK_CONTROL}, vk))
        Fail("SendInput refused the press");
    std::string line = NextLine(h, caller::kDeadlineMs);
    double t0 = NowUs(), c0 = r.cpu.Ms(h.process());
    bool released = false;
    while (line == WORD_PRESS " 1\r\n" && NowUs() < t0 + kHeldUs) {
        double left = t0 + kHeldUs - NowUs();
        std::string more = h.ReadLine(left > 0 ? (DWORD)(left / 1000) : 0);
        if (more == WORD_RELEASE " 1\r\n" && !released) {
            early.push_back((NowUs() - t0) / 1000);
            released = true;
        } else if (!more.empty()) {
            caller::KeysUp({VK_CONTROL}, vk);
            Fail("\"%s\" while a key was held", caller::Escaped(more).c_str());
        }
    }
    double c1 = r.cpu.Ms(h.process());
    caller::KeysUp({VK_CONTROL}, vk);
    if (line != WORD_PRESS " 1\r\n")
        Fail("\"%s\" for a held press", caller::Escaped(line).c_str());
    if (!released)
        AwaitLine(h, WORD_RELEASE " 1\r\n", "after a held press");
    return c1 - c0;
}

// The serve form, or its counted copy, brought into its loop with a press
// whose release it has reported.
void StartServeInLoop(Helper &h, WORD vk, const char *exe, Sync &sync)
{
    StartServeOrFail(h, vk, exe);
    SyncPress(h, vk, "after the start", sync);
    AwaitLine(h, WORD_RELEASE " 1\r\n", "after the press that follows the start");
}

}  // namespace

// While a pressed key is held the serve form polls it every 10 ms: what a
// second of that costs, the mean of the holds.
void ServeHeld(Results &r)
{
    Helper h;
    Sync sync;
    StartServeInLoop(h, kHeldKey, kHelperExe, sync);
    double sum = 0;
    for (int i = 0; i < r.scale.holds; ++i) {
        sum += HoldOnce(r, h, kHeldKey, r.heldEarlyMs);
        Progress(i + 1, r.scale.holds);
    }
    EndServeOrFail(h);
    r.heldMs = sum / r.scale.holds;
}

// The counted copy in its serve form: what wakes its thread while other keys
// are typed, between two presses, and then, in another run, over one held
// second.
void CountedServe(Results &r)
{
    {
        Helper h;
        Cost &c = r.countedServeTyping;
        StartServeInLoop(h, kCountedServeKey, kCountedExe, c.sync);
        double c0 = r.cpu.Ms(h.process());
        TypeOtherKeys(r.scale.countedTyped);
        SyncPress(h, kCountedServeKey, "after the typing", c.sync);
        AwaitLine(h, WORD_RELEASE " 1\r\n", "after the press that follows the typing");
        c.typingMs = r.cpu.Ms(h.process()) - c0;
        c.tail = EndServeOrFail(h);
    }
    Helper h;
    Cost &c = r.countedServeHeld;
    StartServeInLoop(h, kCountedServeKey, kCountedExe, c.sync);
    std::vector<double> early;
    c.typingMs = HoldOnce(r, h, kCountedServeKey, early);
    c.tail = EndServeOrFail(h);
}

}  // namespace bench
