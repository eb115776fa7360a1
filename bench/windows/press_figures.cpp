// The figures of the timed presses: each design against the floor and the
// limit its own path must pay, the presses it missed, and the Node.js app on
// the package against the chain the package cannot shorten.
#include "write.h"

namespace bench {

namespace {

double FloorQueuedShare(const Results &r)
{
    return r.floor.us.empty() ? NAN : r.floorQueuedAtReturn / (double)r.floor.us.size();
}

// Every series of presses, by one of its statistics.
Value BySeries(const Results &r, double (Latency::*of)() const, int digits)
{
    Members m;
    for (const Timed &s : PressSeries(r))
        m.push_back({s.key, Num((s.press->*of)(), digits)});
    return Group(m);
}

void VsFloor(const Results &r, Figures &f)
{
    const Latency &floor = r.floor, &pipe = r.pipe, &helper = r.helper.press, &hook = r.hook.press,
                  &poll = r.poll.press;
    f.Add("press_p50_vs_floor", Num(helper.P50() / floor.P50()))
        .Note(Fmt("helper p50 %s µs, floor %s µs", Shown(helper.P50(), 0).c_str(), Shown(floor.P50(), 0).c_str()));
    f.Add("press_p99_vs_floor", Num(helper.P99() / floor.P99()))
        .Note(Fmt("helper p99 %s µs, floor %s µs", Shown(helper.P99(), 0).c_str(), Shown(floor.P99(), 0).c_str()));
    f.Add("pipe_p50_vs_floor", Num(pipe.P50() / floor.P50()))
        .Note(Fmt("pipe round trip p50 %s µs, p99 %s µs", Shown(pipe.P50(), 0).c_str(), Shown(pipe.P99(), 0).c_str()));
    f.Add("serve_p50_vs_floor", Num(r.serve.press.P50() / floor.P50()))
        .Note(Fmt("the helper's serve form, as the package runs it, p50 %s µs", Shown(r.serve.press.P50(), 0).c_str()));
    f.Add("hook_p50_vs_floor", Num(hook.P50() / floor.P50()))
        .Note(Fmt("hook peer p50 %s µs", Shown(hook.P50(), 0).c_str()));
    f.Add("poll_p50_vs_floor", Num(poll.P50() / floor.P50()))
        .Note(Fmt("polling peer p50 %s µs", Shown(poll.P50(), 0).c_str()));
    f.Add("poll_p99_vs_floor", Num(poll.P99() / floor.P99()))
        .Note(Fmt("polling peer p99 %s µs", Shown(poll.P99(), 0).c_str()));
    f.Add("press_p50_vs_hook", Num(helper.P50() / hook.P50(), 3));
    f.Add("press_p99_vs_poll", Num(helper.P99() / poll.P99(), 3));
}

// The floor finds WM_HOTKEY queued when SendInput returns, so it pays no
// wake-up; a helper in another process pays two, its own thread's and then
// the reader's, and so does a round trip of the pipe. The limit for either
// form of the helper is the floor plus one whole round trip.
void VsLimit(const Results &r, Figures &f)
{
    double limitUs = r.floor.P50() + r.pipe.P50();
    double queued = FloorQueuedShare(r);
    std::string why;
    if (queued > 0.5)
        why = Fmt("for %.0f%% of the floor's presses WM_HOTKEY was already queued when SendInput returned, so the "
                  "floor pays no wake-up, where a helper in another process pays two, its own thread's and then the "
                  "reader's, as a round trip does.",
                  queued * 100);
    else
        why = Fmt("the floor found WM_HOTKEY queued when SendInput returned for only %.0f%% of its presses, so it "
                  "pays a wake-up of its own as well, and the limit is a generous one.",
                  queued * 100);
    for (const Design *d : {&r.helper, &r.serve}) {
        double p50 = d->press.P50(), ofLimit = p50 / limitUs;
        std::string note = Fmt("%s p50 is %.0f%% of floor p50 + a whole pipe round trip (%s µs)", d->key, ofLimit * 100,
                               Shown(limitUs, 0).c_str());
        note += d == &r.helper ? ": " + why : ", as for the helper.";
        if (ofLimit > Limit("press_p50_vs_limit"))
            note += Fmt(" Missed: it takes %s µs beyond it.", Shown(p50 - limitUs, 0).c_str());
        f.Add(d == &r.helper ? "press_p50_vs_limit" : "serve_p50_vs_limit", Num(ofLimit, 3)).Note(note);
    }
}

void Missed(const Results &r, Figures &f)
{
    const Latency &helper = r.helper.press, &serve = r.serve.press, &hook = r.hook.press, &poll = r.poll.press;
    f.Add("helper_missed", Num(helper.MissedShare(), 4)).Note(Fmt("%d late or extra answers", helper.extra));
    f.Add("serve_missed", Num(serve.MissedShare(), 4)).Note(Fmt("%d late or extra answers", serve.extra));
    f.Add("hook_missed", Num(hook.MissedShare(), 4)).Note(Fmt("%d late or extra answers", hook.extra));
    std::string pollNote = Fmt("%d late or extra answers.", poll.extra);
    if (poll.Missed() && Platform() != "Windows")
        pollNote += Fmt(" A poll every 20 ms should see every %.0f ms hold; under Wine GetAsyncKeyState, in a thread "
                        "that gets no keyboard input of its own, answers \"up\" from a per-thread copy of the key "
                        "state kept for up to 50 ms, so the peer looks at fresh state less often than it polls (its "
                        "p50 of %s ms says the same).",
                        kHoldUs / 1000, Shown(poll.P50() / 1000, 1).c_str());
    f.Add("poll_missed", Num(poll.MissedShare(), 4)).Note(pollNote);
}

// What a Node.js developer feels, against what the package cannot change:
// the helper in the form the package runs, then node's own read of a pipe,
// measured by a node.exe with no package that echoes lines. That round trip
// holds node's wake-up and the bench's; node's takes the place of the
// bench's on the helper's line, so half a C++ round trip comes off.
void Node(const Results &r, Figures &f)
{
    const Latency &pipe = r.pipe, &echo = r.nodeEcho, &serve = r.serve.press, &node = r.node.press;
    double toCallback = Median(node.toStampUs), chainUs = serve.P50() + echo.P50() - pipe.P50() / 2;
    double vsChain = node.P50() / chainUs;
    std::string counts = node.us.empty() ? ""
                                         : Fmt("; %d of %d presses missed, %d late or extra answers", node.Missed(),
                                               (int)node.us.size(), node.extra);
    f.Add("node_p50_us", Num(node.P50(), 0))
        .Note("press to the line a Node.js app on the package writes from its 'press' callback" + counts);
    f.Add("node_p99_us", Num(node.P99(), 0));
    std::string note = Fmt("node p50 over the chain (%s µs): the serve form's p50 %s µs (the helper as the package "
                           "runs it) + node's own pipe round trip %s µs (a node.exe with no package echoing each line "
                           "from its 'data' handler) - half the C++ pipe round trip %s µs (node's wake-up takes the "
                           "place of ours). Split by the callback's own time stamp (the same clock): press to callback "
                           "p50 %s µs, callback to our reading its line %s µs.",
                           Shown(chainUs, 0).c_str(), Shown(serve.P50(), 0).c_str(), Shown(echo.P50(), 0).c_str(),
                           Shown(pipe.P50() / 2, 0).c_str(), Shown(toCallback, 0).c_str(),
                           Shown(node.P50() - toCallback, 0).c_str());
    if (vsChain > Limit("node_p50_vs_chain"))
        note += Fmt(" Missed: node takes %s µs beyond the chain, what the package adds between the helper's line "
                    "and the callback (its line splitting and the 'press' event).",
                    Shown(node.P50() - chainUs, 0).c_str());
    f.Add("node_p50_vs_chain", Num(vsChain, 3)).Note(note);
}

// Key up to the Node.js app's 'release' callback, by the callback's own
// time stamp: the serve form sees the key up at its next 10 ms look, so half
// of that is the least a release waits.
void Release(const Results &r, Figures &f)
{
    const Latency &up = r.release;
    double p50 = Percentile(up.toStampUs, 0.50), p99 = Percentile(up.toStampUs, 0.99);
    std::string counts = up.us.empty() ? ""
                                       : Fmt("; %d of %d releases without a 'release' callback between the key going "
                                             "up and the next press, %d of them called while the key was still "
                                             "down; %d wrong lines",
                                             up.Missed(), (int)up.us.size(), up.early, up.wrong);
    std::string note = "key up to the Node.js app's 'release' callback, by its own time stamp" + counts;
    if (p50 > Limit("release_p50_us"))
        note += Fmt(". Missed: by %s µs", Shown(p50 - Limit("release_p50_us"), 0).c_str());
    f.Add("release_p50_us", Num(p50, 0)).Note(note);
    f.Add("release_p99_us", Num(p99, 0));
    std::string early = "releases whose 'release' callback came while the key was still held down, before it went up";
    if (up.early)
        early += Fmt(". The serve form looks at the key with GetAsyncKeyState every 10 ms and reports it up at the "
                     "first look that says so; here that look said up while SendInput held the key down. Wine answers "
                     "GetAsyncKeyState \"up\" from the thread's last answer for up to 50 ms while the process has "
                     "seen no key change: a press that comes within 50 ms of the look that saw the last release (here "
                     "the next press comes %.0f ms after the key went up) is reported released at its first look",
                     (kPaceUs - kHoldUs) / 1000);
    f.Add("release_early", Num(up.us.empty() ? NAN : (double)up.early / up.us.size(), 4)).Note(early);
}

void Measurements(const Results &r, Figures &f)
{
    f.Add("p50_us", BySeries(r, &Latency::P50, 0));
    f.Add("p99_us", BySeries(r, &Latency::P99, 0));
    f.Add("floor_queued_at_return", Num(FloorQueuedShare(r), 3))
        .Note("the share of the floor's presses whose WM_HOTKEY was queued when SendInput returned");
    double toCallback = Median(r.node.press.toStampUs);
    f.Add("node_split_p50_us", Group({{"press_to_callback", Num(toCallback, 0)},
                                      {"callback_to_line", Num(r.node.press.P50() - toCallback, 0)}}));
    f.Add("node_pipe_round_trip_us", Group({{"p50", Num(r.nodeEcho.P50(), 0)}, {"p99", Num(r.nodeEcho.P99(), 0)}}))
        .Note("node.exe with no package echoing each line the bench writes to it, in the Node.js design's slots");
    double upToCallback = Median(r.release.toStampUs);
    f.Add("release_split_p50_us", Group({{"up_to_callback", Num(upToCallback, 0)},
                                         {"callback_to_line", Num(r.release.P50() - upToCallback, 0)}}))
        .Note("key up to the 'release' callback, and from it to our reading its line");
}

}  // namespace

void PressFigures(const Results &r, Figures &f)
{
    VsFloor(r, f);
    VsLimit(r, f);
    Missed(r, f);
    Node(r, f);
    Release(r, f);
    Measurements(r, f);
}

}  // namespace bench
