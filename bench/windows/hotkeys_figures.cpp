// The figures of what N hotkeys cost one app on the package: one helper for
// all of them, registered together, and each pressed in turn.
#include "write.h"

namespace bench {

namespace {

// The member name for one N, 12 giving "n12". ByN and the press percentiles both build their names
// here, so the same N reads alike in each group.
std::string KeyOfN(int n) { return Fmt("n%d", n); }

// A member per N, and what one more hotkey adds when `perHotkey`.
Value ByN(const Hotkeys &h, double AtN::*of, int digits, bool perHotkey)
{
    // `of` points to the AtN field to report, so one function serves times, helper counts and
    // memory. Members keep the order of h.at.
    Members m;
    for (const AtN &at : h.at)
        m.push_back({KeyOfN(at.n), Num(at.*of, digits)});
    if (perHotkey)
        m.push_back({"per_hotkey", Num(PerHotkey(h.at, of), digits)});
    return Group(m);
}

// The most helpers any N ran that was measured: a phase that failed on too
// many still says how many.
double MostHelpers(const Hotkeys &h)
{
    // fmax returns its other operand when one is NaN, so an N without a count is skipped, and the
    // result is NaN only when no N has one.
    double most = NAN;
    for (const AtN &at : h.at)
        most = fmax(most, at.helpers);
    return most;
}

}  // namespace

void HotkeysFigures(const Results &r, Figures &f)
{
    const Hotkeys &h = r.hotkeys;
    // The ends of the list stand for the fewest and the most hotkeys. HotkeysPresses measures at 1
    // and kMostHotkeys, and its results are labelled below with one.n and most.n, so h.at must
    // begin and end with those two.
    const AtN &one = h.at.front(), &most = h.at.back();
    int rounds = r.scale.hotkeyRounds;
    f.Add("register_all_ms", ByN(h, &AtN::registerMs, 1, false))
        .Note(Fmt("one Node.js app on the package registers N hotkeys with Promise.all: from the first register() "
                  "call until every promise resolved, median of %d round%s",
                  rounds, rounds > 1 ? "s" : ""));
    // With 10 ms for one and 14 ms for the most, the ratio is 1.4 and the note shows 4.0 ms for
    // the others; "less than half" means a ratio below 1.5.
    f.Add(Fmt("hotkeys_register_%d_vs_1", most.n), Num(most.registerMs / one.registerMs, 3))
        .Note(Fmt("the hotkeys share one helper's start, so the other %d cost less than half of what one costs: "
                  "%s ms for them",
                  most.n - 1, Shown(most.registerMs - one.registerMs, 1).c_str()));
    // HotkeysRegister stores the count before Helpers::One can fail the phase, so a wrong number
    // still shows up here.
    f.Add("hotkeys_helpers", ByN(h, &AtN::helpers, 0, false))
        .On(MostHelpers(h))
        .Note("distinct helper processes behind the N hotkeys, by the Hotkey.pid of each; any other number than one "
              "fails the phase");
    f.Add("hotkeys_memory_kb",
          Group({{"private", ByN(h, &AtN::privateKb, 0, true)}, {"peak_working_set", ByN(h, &AtN::peakKb, 0, true)}}))
        .On(PerHotkey(h.at, &AtN::privateKb))
        .Note("the one helper's, right after all N registered, median of the rounds; per_hotkey: the slope over N, "
              "what one more hotkey costs, at most a page");
    // HotkeysPresses stores its results only at its end, so this counts nothing from a phase that
    // failed midway.
    int presses = (int)h.most.us.size();
    f.Add(Fmt("hotkeys_missed_at_%d", most.n), Num(h.most.MissedShare(), 4))
        .Note(Fmt("%d of %d presses, each of the %d in turn while all are held; %d late or extra answers",
                  h.most.Missed(), presses, most.n, h.most.extra));
    // 3 crossed of 600 gives 0.005. Without presses the share is NaN, not a 0 that would read as
    // none crossed. PressInTurn reads on after a crossed line, so the same press can also end up
    // missed.
    f.Add(Fmt("hotkeys_crossed_at_%d", most.n), Num(presses ? (double)h.crossed / presses : NAN, 4))
        .Note(Fmt("%d presses that reached another hotkey's 'press' event", h.crossed));
    double oneUs = Median(h.one.toStampUs), mostUs = Median(h.most.toStampUs);
    f.Add(Fmt("hotkeys_press_p50_%d_vs_1", most.n), Num(mostUs / oneUs, 3))
        .Note(Fmt("press to the 'press' callback p50 with %d held, %s µs, against 1 held, %s µs", most.n,
                  Shown(mostUs, 0).c_str(), Shown(oneUs, 0).c_str()));
    // CPU time summed over the whole idle span, not a rate; the note's seconds are cut to whole
    // ones.
    f.Add("hotkeys_idle_cpu_ms", Num(h.idleMs, 1))
        .Note(Fmt("the one helper holding all %d over %lu s, from the release of the last key pressed", most.n,
                  r.scale.idleMs / 1000));
    // Grouped first by where the timing stops, then by N: to_callback holds n1 and the largest N,
    // and so does to_line.
    Members p50, p99;
    for (auto to : {&Latency::toStampUs, &Latency::us}) {
        Members q50, q99;
        for (auto at : {std::make_pair(one.n, &h.one), std::make_pair(most.n, &h.most)}) {
            q50.push_back({KeyOfN(at.first), Num(Percentile(at.second->*to, 0.50), 0)});
            q99.push_back({KeyOfN(at.first), Num(Percentile(at.second->*to, 0.99), 0)});
        }
        const char *key = to == &Latency::us ? "to_line" : "to_callback";
        p50.push_back({key, Group(q50)});
        p99.push_back({key, Group(q99)});
    }
    f.Add("hotkeys_press_p50_us", Group(p50))
        .Note("press to the hotkey's 'press' callback, and to our reading its line");
    f.Add("hotkeys_press_p99_us", Group(p99));
}

}  // namespace bench
