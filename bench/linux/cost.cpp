// What a design costs while nobody presses its key: CPU over a span of
// nothing, and over a span of other keys typed, each design running alone.
#include "bench.h"

#include <unistd.h>

using caller::Helper;
using caller::NowUs;

namespace bench {

namespace {

void TypeOtherKeys(int n)
{
    double start = NowUs();
    for (int i = 0; i < n; ++i) {
        SleepUntil(start + i * kTypePaceUs);
        if (!caller::Press(0, kTypedKeys[i % (sizeof kTypedKeys - 1)]))
            Fail("XTest refused a keystroke");
        Progress(i + 1, n);
    }
}

// A press before each span makes sure the design is in its loop and has
// handled everything before; the helper's release line comes before the
// idle span starts.
Cost MeasureCost(const Results &r, Helper &h, unsigned vk, bool released)
{
    Cost c;
    SyncPress(h, vk, "after the start");
    if (released)
        AwaitLine(h, "release 1", "after the press that follows the start");
    double c0 = CpuMs(h.pid());
    usleep((useconds_t)r.scale.idleMs * 1000);
    c.idleMs = CpuMs(h.pid()) - c0;
    double c1 = CpuMs(h.pid());
    TypeOtherKeys(r.scale.typed);
    SyncPress(h, vk, "after the typing");
    c.typingMs = CpuMs(h.pid()) - c1;
    return c;
}

Cost PeerCost(const Results &r, const char *exe, unsigned vk)
{
    Helper h;
    StartOrFail(h, {caller::BesideUs(exe), KeycodeArg(vk), std::to_string(caller::KeycodeOf(0xffe3))});
    Cost c = MeasureCost(r, h, vk, false);
    StopOrFail(h);
    return c;
}

}  // namespace

void HelperCost(Results &r)
{
    Helper h;
    StartServeOrFail(h, kIdleHelperKey);
    Cost c = MeasureCost(r, h, kIdleHelperKey, true);
    EndServeOrFail(h);
    r.helperCost = c;
}

void RecordCost(Results &r) { r.recordCost = PeerCost(r, "bench_linux_record_peer", kIdleRecordKey); }
void PollCost(Results &r) { r.pollCost = PeerCost(r, "bench_linux_poll_peer", kIdlePollKey); }

}  // namespace bench
