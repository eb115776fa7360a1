// Each phase's figures, in the order the table lists them: name, value, goal
// and a note that says what the value is made of, and why a goal was missed
// where the run shows it.
#include "figures.h"

#include "usage.h"

#include <stdio.h>
#include <string.h>

namespace bench {

Part Num(const std::string &key, double v, int digits) { return Part{key, v, digits, "", false}; }
Part Text(const std::string &key, const std::string &text) { return Part{key, NAN, 0, text, true}; }

Figure &Figure::AtMost(double l, const std::string &part)
{
    hasGoal = true;
    limit = l;
    goalPart = part;
    return *this;
}

Figure &Figure::Note(const std::string &n)
{
    note = n;
    return *this;
}

double Figure::Value(const std::string &key) const
{
    for (const Part &p : parts)
        if (p.key == key)
            return p.num;
    return NAN;
}

int Figure::Met() const
{
    double v = Value(goalPart);
    return isnan(v) ? -1 : v <= limit ? 1 : 0;
}

std::string Figure::Goal() const
{
    if (!hasGoal)
        return "";
    std::string g = limit == 0 ? "0" : limit == floor(limit) ? Fmt("≤ %.1f", limit) : Fmt("≤ %g", limit);
    return goalPart.empty() ? g : goalPart + " " + g;
}

Figure &Figures::Add(const std::string &name, double v, int digits)
{
    list.push_back(Figure{name, {Num("", v, digits)}});
    return list.back();
}

Figure &Figures::Add(const std::string &name, std::vector<Part> parts, bool absolute)
{
    list.push_back(Figure{name, std::move(parts), absolute});
    return list.back();
}

const Figure &Figures::Get(const std::string &name) const
{
    for (const Figure &f : list)
        if (f.name == name)
            return f;
    static const Figure none;
    return none;
}

std::string Shown(double v, int digits) { return isnan(v) ? "—" : Fmt("%.*f", digits, v); }

namespace {

// "fetched 0x0100 1234\n..." from the counted copy, as "0x0100: 1234, ..." per kind.
std::string Counts(const std::string &tail, const char *kind)
{
    std::string out;
    size_t pos = 0;
    while (pos < tail.size()) {
        size_t end = tail.find('\n', pos);
        std::string line = tail.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? tail.size() : end + 1;
        char k[16];
        unsigned msg, n;
        if (sscanf(line.c_str(), "%15s %x %u", k, &msg, &n) == 3 && strcmp(k, kind) == 0)
            out += Fmt("%s0x%04x: %u", out.empty() ? "" : ", ", msg, n);
    }
    return out.empty() ? "none" : out;
}

// Parts keyed floor, pipe, helper, hook, poll, node, from one per-press statistic.
std::vector<Part> PerDesign(const Results &r, const std::function<double(const Latency &)> &of, int digits)
{
    std::vector<Part> parts = {Num("floor", of(r.floor), digits), Num("pipe", of(r.pipe), digits)};
    for (const Design *d : PressDesigns(r))
        parts.push_back(Num(d->key, of(d->press), digits));
    return parts;
}

double FloorQueuedShare(const Results &r) { return r.floorQueuedAtReturn / (double)Presses(); }

void PressFigures(const Results &r, Figures &f)
{
    const Latency &floor = r.floor, &pipe = r.pipe, &helper = r.helper.press, &hook = r.hook.press,
                  &poll = r.poll.press;
    f.Add("press_p50_vs_floor", helper.P50() / floor.P50())
        .Note(Fmt("helper p50 %s µs, floor %s µs", Shown(helper.P50(), 0).c_str(), Shown(floor.P50(), 0).c_str()));
    f.Add("press_p99_vs_floor", helper.P99() / floor.P99())
        .Note(Fmt("helper p99 %s µs, floor %s µs", Shown(helper.P99(), 0).c_str(), Shown(floor.P99(), 0).c_str()));
    f.Add("pipe_p50_vs_floor", pipe.P50() / floor.P50())
        .Note(Fmt("pipe round trip p50 %s µs, p99 %s µs", Shown(pipe.P50(), 0).c_str(), Shown(pipe.P99(), 0).c_str()));
    f.Add("hook_p50_vs_floor", hook.P50() / floor.P50()).Note(Fmt("hook peer p50 %s µs", Shown(hook.P50(), 0).c_str()));
    f.Add("poll_p50_vs_floor", poll.P50() / floor.P50())
        .Note(Fmt("polling peer p50 %s µs", Shown(poll.P50(), 0).c_str()));
    f.Add("poll_p99_vs_floor", poll.P99() / floor.P99())
        .Note(Fmt("polling peer p99 %s µs", Shown(poll.P99(), 0).c_str()));
    f.Add("press_p50_vs_hook", helper.P50() / hook.P50(), 3).AtMost(1.0);
    f.Add("press_p99_vs_poll", helper.P99() / poll.P99(), 3).AtMost(0.33);
}

// The floor finds WM_HOTKEY queued when SendInput returns, so it pays no
// wake-up; a helper in another process pays two, its own thread's and then
// the reader's, and so does a round trip of the pipe. The limit for it is
// the floor plus one whole round trip.
void LimitFigure(const Results &r, Figures &f)
{
    double helper = r.helper.press.P50(), limitUs = r.floor.P50() + r.pipe.P50(), ofLimit = helper / limitUs;
    double queued = FloorQueuedShare(r);
    std::string note = Fmt("helper p50 is %.0f%% of floor p50 + a whole pipe round trip (%s µs): ", ofLimit * 100,
                           Shown(limitUs, 0).c_str());
    if (queued > 0.5)
        note += Fmt("for %.0f%% of the floor's presses WM_HOTKEY was already queued when SendInput returned, so the "
                    "floor pays no wake-up, where a helper in another process pays two, its own thread's and then "
                    "the reader's, as a round trip does.",
                    queued * 100);
    else
        note += Fmt("the floor found WM_HOTKEY queued when SendInput returned for only %.0f%% of its presses, so it "
                    "pays a wake-up of its own as well, and the limit is a generous one.",
                    queued * 100);
    if (ofLimit > 1.0)
        note += Fmt(" Missed: the helper takes %s µs beyond it.", Shown(helper - limitUs, 0).c_str());
    f.Add("press_p50_vs_limit", ofLimit, 3).AtMost(1.0).Note(note);
}

void MissedFigures(const Results &r, Figures &f)
{
    const Latency &helper = r.helper.press, &hook = r.hook.press, &poll = r.poll.press;
    f.Add("helper_missed", helper.MissedShare(), 4).AtMost(0).Note(Fmt("%d late or extra answers", helper.extra));
    f.Add("hook_missed", hook.MissedShare(), 4).Note(Fmt("%d late or extra answers", hook.extra));
    std::string pollNote = Fmt("%d late or extra answers.", poll.extra);
    if (poll.Missed() && Platform() != "Windows")
        pollNote += Fmt(" A poll every 20 ms should see every %.0f ms hold; under Wine GetAsyncKeyState, in a thread "
                        "that gets no keyboard input of its own, answers \"up\" from a per-thread copy of the key "
                        "state kept for up to 50 ms, so the peer looks at fresh state less often than it polls (its "
                        "p50 of %s ms says the same).",
                        kHoldUs / 1000, Shown(poll.P50() / 1000, 1).c_str());
    f.Add("poll_missed", poll.MissedShare(), 4).Note(pollNote);
}

void StartupFigures(const Results &r, Figures &f)
{
    double startHelper = Median(r.startHelper), startEmpty = Median(r.startEmpty), startWindow = Median(r.startWindow);
    std::string startNote = Fmt("medians: helper %s ms, empty %s ms, empty with the helper's hidden window %s ms.",
                                Shown(startHelper / 1000).c_str(), Shown(startEmpty / 1000).c_str(),
                                Shown(startWindow / 1000).c_str());
    double windowShare = (startWindow - startEmpty) / (startHelper - startEmpty);
    f.Add("startup_vs_empty", startHelper / startEmpty, 3)
        .Note(startNote +
              Fmt(" Information: the empty exe with the same hidden window and no hotkey takes %.2f× the "
                  "empty exe, %s of the helper's extra start-up: loading user32 and the display driver and "
                  "making a window%s, which an exe without a window never does.",
                  startWindow / startEmpty, windowShare >= 1 ? "all" : Fmt("%.0f%%", windowShare * 100).c_str(),
                  Platform() != "Windows" ? " (under Wine: winex11 and a connection to the X server)" : ""));
    double vsWindow = startHelper / startWindow;
    std::string windowNote = Fmt("the helper's start-up beyond the window: %s ms of %s ms.",
                                 Shown((startHelper - startWindow) / 1000).c_str(), Shown(startHelper / 1000).c_str());
    if (vsWindow > 1.05)
        windowNote += " Missed: beyond the empty exe's window, the helper loads a cursor and two icons for its "
                      "window class, hides the window and registers its hotkey (each a call into the window system's "
                      "server) before its first line.";
    f.Add("startup_vs_window", vsWindow, 3).AtMost(1.05).Note(windowNote);
}

void CostFigures(const Results &r, Figures &f)
{
    f.Add("idle_cpu_ms",
          {Num("helper", r.helperCost.idleMs, 1), Num("hook", r.hookCost.idleMs, 1), Num("poll", r.pollCost.idleMs, 1)})
        .AtMost(0, "helper")
        .Note("the polling peer wakes 50 times a second");
    std::string fetched = Counts(r.counted.tail, "fetched"), sent = Counts(r.counted.tail, "sent");
    std::string typingNote = Fmt("counted copy of the helper: %s ms over %d keystrokes; messages it fetched: %s (the "
                                 "presses that bracket the typing); sent to it: %s.",
                                 Shown(r.counted.typingMs, 1).c_str(), CountedTyped(), fetched.c_str(), sent.c_str());
    if (fetched == "0x0312: 2" && sent == "none")
        typingNote += " Nothing but the hotkey reaches the helper's thread while other keys are typed.";
    typingNote += Fmt(" GetProcessTimes on each design over the same span read helper %s, hook %s, poll %s ms, and "
                      "the bench itself used %s, %s, %s ms",
                      Shown(r.helperCost.typingByProcessTimesMs, 1).c_str(),
                      Shown(r.hookCost.typingByProcessTimesMs, 1).c_str(),
                      Shown(r.pollCost.typingByProcessTimesMs, 1).c_str(), Shown(r.helperCost.benchTypingMs, 1).c_str(),
                      Shown(r.hookCost.benchTypingMs, 1).c_str(), Shown(r.pollCost.benchTypingMs, 1).c_str());
    typingNote += gProcessTimesWork ? "." : ": on this platform it reports the caller's own CPU, not the design's.";
    f.Add("typing_cpu_ms", {Num("helper", r.helperCost.typingMs, 1), Num("hook", r.hookCost.typingMs, 1),
                            Num("poll", r.pollCost.typingMs, 1)})
        .Note(typingNote);
    f.Add("typing_cpu_vs_hook", r.helperCost.typingMs / r.hookCost.typingMs, 3).AtMost(0.1);
}

void MemoryAndSizeFigures(const Results &r, Figures &f)
{
    std::vector<Part> memory;
    for (const Design *d : {&r.helper, &r.hook, &r.poll}) {
        memory.push_back(Num(std::string(d->key) + ".peak_working_set", d->memory.peakWorkingSetKb, 0));
        memory.push_back(Num(std::string(d->key) + ".private", d->memory.privateKb, 0));
    }
    f.Add("memory_kb", memory)
        .Note("after the presses above; the helper alone of the three makes a window, and so loads user32's window "
              "side and the display driver");
    f.Add("size_vs_empty", r.helperKb / r.emptyKb, 3)
        .AtMost(1.3)
        .Note(Fmt("helper %s KiB, empty %s KiB (hook peer %s, polling peer %s)", Shown(r.helperKb, 1).c_str(),
                  Shown(r.emptyKb, 1).c_str(), Shown(r.hookKb, 1).c_str(), Shown(r.pollKb, 1).c_str()));
}

// What a Node.js developer feels, against what the package cannot change:
// the helper, then node's own read of a pipe, measured by a node.exe with
// no package that echoes lines. That round trip holds node's wake-up and the
// bench's; node's takes the place of the bench's on the helper's line, so
// half a C++ round trip comes off.
void NodeFigures(const Results &r, Figures &f)
{
    const Latency &pipe = r.pipe, &echo = r.nodeEcho, &helper = r.helper.press, &node = r.node.press;
    double toCallback = Median(node.toStampUs), chainUs = helper.P50() + echo.P50() - pipe.P50() / 2;
    double vsChain = node.P50() / chainUs;
    std::string nodeCounts = node.us.empty() ? ""
                                             : Fmt("; %d of %d presses missed, %d late or extra answers", node.Missed(),
                                                   (int)node.us.size(), node.extra);
    f.Add("node_p50_us", node.P50(), 0)
        .Note("press to the line a Node.js app on the package writes from its 'press' callback" + nodeCounts);
    f.Add("node_p99_us", node.P99(), 0);
    std::string note = Fmt("node p50 over the chain (%s µs): helper p50 %s µs + node's own pipe round trip %s µs (a "
                           "node.exe with no package echoing each line from its 'data' handler) - half the C++ pipe "
                           "round trip %s µs (node's wake-up takes the place of ours). Split by the callback's own "
                           "time stamp (the same clock): press to callback p50 %s µs, callback to our reading its "
                           "line %s µs.",
                           Shown(chainUs, 0).c_str(), Shown(helper.P50(), 0).c_str(), Shown(echo.P50(), 0).c_str(),
                           Shown(pipe.P50() / 2, 0).c_str(), Shown(toCallback, 0).c_str(),
                           Shown(node.P50() - toCallback, 0).c_str());
    if (vsChain > 1.15)
        note += Fmt(" Missed: node takes %s µs beyond the chain, what the package adds between the helper's line "
                    "and the callback (its line splitting and the 'press' event).",
                    Shown(node.P50() - chainUs, 0).c_str());
    f.Add("node_p50_vs_chain", vsChain, 3).AtMost(1.15).Note(note);
}

// The measurements behind the ratios.
void Measurements(const Results &r, Figures &f)
{
    f.Add("p50_us", PerDesign(r, &Latency::P50, 0), true);
    f.Add("p99_us", PerDesign(r, &Latency::P99, 0), true);
    f.Add("startup_median_ms",
          {Num("helper", Median(r.startHelper) / 1000), Num("empty", Median(r.startEmpty) / 1000),
           Num("empty_window", Median(r.startWindow) / 1000)},
          true);
    f.Add("floor_queued_at_return", {Num("", FloorQueuedShare(r), 3)}, true)
        .Note("the share of the floor's presses whose WM_HOTKEY was queued when SendInput returned");
    f.Add("typing_cpu_ms_by_GetProcessTimes",
          {Num("helper", r.helperCost.typingByProcessTimesMs, 1), Num("hook", r.hookCost.typingByProcessTimesMs, 1),
           Num("poll", r.pollCost.typingByProcessTimesMs, 1)},
          true);
    f.Add("bench_own_typing_cpu_ms",
          {Num("helper", r.helperCost.benchTypingMs, 1), Num("hook", r.hookCost.benchTypingMs, 1),
           Num("poll", r.pollCost.benchTypingMs, 1)},
          true);
    f.Add("sync_press_retries",
          {Num("helper", r.helperCost.sync.extraPresses, 0), Num("hook", r.hookCost.sync.extraPresses, 0),
           Num("poll", r.pollCost.sync.extraPresses, 0)},
          true)
        .Note(Fmt("presses beyond one that the synchronising presses of the idle and typing phases needed (held up to "
                  "%lu s each)",
                  kSyncHoldMs / 1000));
    std::vector<Part> syncMs;
    for (const Design *d : PressDesigns(r))
        syncMs.push_back(Num(std::string("presses.") + d->key, d->sync.longestMs, 1));
    for (auto c : {std::make_pair("helper", &r.helperCost), std::make_pair("hook", &r.hookCost),
                   std::make_pair("poll", &r.pollCost), std::make_pair("counted", &r.counted)})
        syncMs.push_back(Num(std::string("cost.") + c.first, c.second->sync.longestMs, 1));
    f.Add("sync_press_ms", syncMs, true)
        .Note("the longest wait for the answer to a press held down until it was answered, before the timed presses "
              "and around the idle and typing spans");
    double toCallback = Median(r.node.press.toStampUs);
    f.Add("node_split_p50_us",
          {Num("press_to_callback", toCallback, 0), Num("callback_to_line", r.node.press.P50() - toCallback, 0)}, true);
    f.Add("exe_kb",
          {Num("helper", r.helperKb, 1), Num("empty", r.emptyKb, 1), Num("hook", r.hookKb, 1),
           Num("poll", r.pollKb, 1)},
          true);
    f.Add("counted_typing",
          {Num("keystrokes", CountedTyped(), 0), Num("cpu_ms", r.counted.typingMs, 1),
           Text("fetched", Counts(r.counted.tail, "fetched")), Text("sent", Counts(r.counted.tail, "sent"))},
          true);
    f.Add("node_pipe_round_trip_us", {Num("p50", r.nodeEcho.P50(), 0), Num("p99", r.nodeEcho.P99(), 0)}, true)
        .Note("node.exe with no package echoing each line the bench writes to it, in the Node.js design's slots");
}

// The least-squares slope of y over x: what one more costs.
double Slope(const std::vector<double> &x, const std::vector<double> &y)
{
    double n = (double)x.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Medians over the rounds at each N, keyed "n1", "n8", "n32" after `head`,
// and the slope over N as "per_hotkey" when `slope`.
std::vector<Part> ByN(const Results &r, const std::string &head, std::vector<double> HotkeysAt::*of, int digits,
                      bool slope)
{
    std::vector<Part> parts;
    std::vector<double> ns, values;
    for (const HotkeysAt &at : r.hotkeys.at) {
        ns.push_back(at.n);
        values.push_back(Median(at.*of));
        parts.push_back(Num(head + Fmt("n%d", at.n), values.back(), digits));
    }
    if (slope)
        parts.push_back(Num(head + "per_hotkey", Slope(ns, values), digits));
    return parts;
}

void HotkeysFigures(const Results &r, Figures &f)
{
    const Hotkeys &h = r.hotkeys;
    f.Add("register_all_ms", ByN(r, "", &HotkeysAt::registerMs, 1, false))
        .Note(Fmt("one Node.js app on the package registers N hotkeys with Promise.all: from the first register() "
                  "call until every promise resolved, median of %d round%s",
                  HotkeyRounds(), HotkeyRounds() > 1 ? "s" : ""));
    std::vector<Part> memory = ByN(r, "private.", &HotkeysAt::privateKb, 0, true);
    for (const Part &p : ByN(r, "peak_working_set.", &HotkeysAt::peakWorkingSetKb, 0, true))
        memory.push_back(p);
    f.Add("hotkeys_memory_kb", memory)
        .Note("summed over the N helpers, right after they registered; per_hotkey: the slope over N, what one more "
              "hotkey costs");
    int presses = (int)h.all.us.size();
    f.Add("hotkeys_missed_at_32", h.all.MissedShare(), 4)
        .AtMost(0)
        .Note(Fmt("%d of %d presses, each of the 32 in turn while all are held; %d late or extra answers",
                  h.all.Missed(), presses, h.all.extra));
    f.Add("hotkeys_crossed_at_32", presses ? (double)h.crossed / presses : NAN, 4)
        .AtMost(0)
        .Note(Fmt("%d presses that reached another hotkey's 'press' event", h.crossed));
    double oneUs = Median(h.one.toStampUs), allUs = Median(h.all.toStampUs);
    f.Add("hotkeys_press_p50_32_vs_1", allUs / oneUs, 3)
        .AtMost(1.2)
        .Note(Fmt("press to the 'press' callback p50 with 32 held, %s µs, against 1 held, %s µs",
                  Shown(allUs, 0).c_str(), Shown(oneUs, 0).c_str()));
    f.Add("hotkeys_idle_cpu_ms", h.idleMs, 1)
        .AtMost(0)
        .Note(Fmt("all 32 helpers together over %lu s", IdleMs() / 1000));
    std::vector<Part> p50, p99;
    for (auto to : {&Latency::toStampUs, &Latency::us}) {
        for (auto n : {std::make_pair("n1", &h.one), std::make_pair("n32", &h.all)}) {
            std::string key = (to == &Latency::us ? "to_line." : "to_callback.") + std::string(n.first);
            p50.push_back(Num(key, Percentile(n.second->*to, 0.50), 0));
            p99.push_back(Num(key, Percentile(n.second->*to, 0.99), 0));
        }
    }
    f.Add("hotkeys_press_p50_us", p50, true)
        .Note("press to the hotkey's 'press' callback, and to our reading its line");
    f.Add("hotkeys_press_p99_us", p99, true);
}

}  // namespace

Figures MakeFigures(const Results &r)
{
    Figures f;
    for (auto add : {PressFigures, LimitFigure, MissedFigures, StartupFigures, CostFigures, MemoryAndSizeFigures,
                     NodeFigures, Measurements, HotkeysFigures})
        add(r, f);
    return f;
}

}  // namespace bench
