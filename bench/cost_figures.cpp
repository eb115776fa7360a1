// The figures of what a design costs besides its presses: start-up, CPU
// idle and while other keys are typed, memory and size.
#include "figures.h"

#include <stdio.h>
#include <string.h>

namespace bench {

namespace {

// The designs whose CPU was measured alone, by their names in the figures.
struct Costed {
    const char *key;
    // Points into the Results that Costs was given, so the list must not outlive it.
    const Cost *cost;
};

// The one list behind each per-design CPU figure, so a design added here shows up in all of them,
// in this order. The counted copy is left out because it has no idle span, and Measurements adds
// its wait by hand.
std::vector<Costed> Costs(const Results &r)
{
    return {{r.helper.key, &r.helperCost},
            {r.serve.key, &r.serveCost},
            {r.hook.key, &r.hookCost},
            {r.poll.key, &r.pollCost}};
}

// The member pointer picks which number of each Cost to show, so one loop serves the idle, typing
// and cross-check figures. A span that was not measured is still NaN here and goes to Num as such.
Value ByCost(const Results &r, double Cost::*of, int digits)
{
    Members m;
    for (const Costed &c : Costs(r))
        m.push_back({c.key, Num(c.cost->*of, digits)});
    return Group(m);
}

// "fetched 0x0100 1234\n..." from the counted copy, as "0x0100: 1234, ..." per kind.
std::string Counts(const std::string &tail, const char *kind)
{
    std::string out;
    size_t pos = 0;
    while (pos < tail.size()) {
        // The last line may lack a newline: the rest of the text is then taken and pos set to the
        // end, which stops the loop.
        size_t end = tail.find('\n', pos);
        std::string line = tail.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? tail.size() : end + 1;
        // Room for the 15 characters that %15s allows and the terminator; the two numbers must
        // change together.
        char k[16];
        unsigned msg, n;
        // %x accepts the 0x prefix. With kind "fetched", the line "fetched 0x0312 2" gives
        // "0x0312: 2"; a line of another kind, or without all three fields, is skipped.
        if (sscanf(line.c_str(), "%15s %x %u", k, &msg, &n) == 3 && strcmp(k, kind) == 0)
            out += Fmt("%s0x%04x: %u", out.empty() ? "" : ", ", msg, n);
    }
    // An empty tail also ends up as "none", so that word alone does not show that the counted copy
    // ran.
    return out.empty() ? "none" : out;
}

// Both numbers, or not measured.
double Larger(double a, double b) { return isnan(a) || isnan(b) ? NAN : fmax(a, b); }

void Startup(const Results &r, Figures &f)
{
    // Medians are in microseconds, hence the division by 1000 wherever they are shown as ms; the
    // ratios need none.
    double helper = Median(r.startHelper), empty = Median(r.startEmpty), window = Median(r.startWindow);
    std::string note = Fmt("medians: helper %s ms, empty %s ms, empty with the helper's hidden window %s ms.",
                           Shown(helper / 1000).c_str(), Shown(empty / 1000).c_str(), Shown(window / 1000).c_str());
    // The part of the helper's extra time that the window alone explains. With empty 10 ms, window
    // 25 ms and helper 30 ms it is 15 / 20, shown as 75%; when the window exe is as slow as the
    // helper or slower, the note says "all".
    double windowShare = (window - empty) / (helper - empty);
    f.Add("startup_vs_empty", Num(helper / empty, 3))
        .Note(note + Fmt(" Information: the empty exe with the same hidden window and no hotkey takes %.2f× the "
                         "empty exe, %s of the helper's extra start-up: loading user32 and the display driver and "
                         "making a window%s, which an exe without a window never does.",
                         window / empty, windowShare >= 1 ? "all" : Fmt("%.0f%%", windowShare * 100).c_str(),
                         Platform() != "Windows" ? " (under Wine: winex11 and a connection to the X server)" : ""));
    double vsWindow = helper / window;
    std::string windowNote = Fmt("the helper's start-up beyond the window: %s ms of %s ms.",
                                 Shown((helper - window) / 1000).c_str(), Shown(helper / 1000).c_str());
    // The same 1.05 as the limit given to AtMost below, so change both together. With helper 44 ms
    // and window 40 ms the ratio is 1.1 and the explanation is added; a NaN ratio compares false
    // and adds nothing.
    if (vsWindow > 1.05)
        windowNote += " Missed: beyond the empty exe's window, the helper loads a cursor and two icons for its "
                      "window class, hides the window and registers its hotkey (each a call into the window system's "
                      "server) before its first line.";
    f.Add("startup_vs_window", Num(vsWindow, 3)).AtMost(1.05).Note(windowNote);
}

void Cpu(const Results &r, Figures &f)
{
    // The limit is tested on the worse of helper and serve. Larger keeps NaN if either is missing,
    // where fmax alone would return the other number and hide the gap.
    f.Add("idle_cpu_ms", ByCost(r, &Cost::idleMs, 1))
        .AtMost(0, Larger(r.helperCost.idleMs, r.serveCost.idleMs), "helper and serve")
        .Note("the serve form's span starts once it has reported the key of the press before it up; the polling peer "
              "wakes 50 times a second");
    std::string fetched = Counts(r.counted.tail, "fetched"), sent = Counts(r.counted.tail, "sent");
    std::string note = Fmt("counted copy of the helper: %s ms over %d keystrokes; messages it fetched: %s (the "
                           "presses that bracket the typing); sent to it: %s.",
                           Shown(r.counted.typingMs, 1).c_str(), r.scale.countedTyped, fetched.c_str(), sent.c_str());
    // 0x0312 is WM_HOTKEY, and the 2 are the synchronising presses before and after the typing.
    // The match is on the whole text, so a further message kind or a repeated press drops the
    // sentence.
    if (fetched == "0x0312: 2" && sent == "none")
        note += " Nothing but the hotkey reaches the helper's thread while other keys are typed.";
    // Both lists are filled in one loop because the second carries no names: its numbers are read
    // in the order of the first.
    std::string read, used;
    for (const Costed &c : Costs(r)) {
        read += Fmt("%s%s %s", read.empty() ? "" : ", ", c.key, Shown(c.cost->typingByProcessTimesMs, 1).c_str());
        used += Fmt("%s%s", used.empty() ? "" : ", ", Shown(c.cost->benchTypingMs, 1).c_str());
    }
    note += Fmt(" GetProcessTimes on each design over the same span read %s ms, and the bench itself used %s ms",
                read.c_str(), used.c_str());
    // Completes the sentence left open above, depending on what CheckProcessTimes found.
    note += r.cpu.processTimesWork ? "." : ": on this platform it reports the caller's own CPU, not the design's.";
    f.Add("typing_cpu_ms", ByCost(r, &Cost::typingMs, 1)).Note(note);
    f.Add("typing_cpu_vs_hook", Num(r.helperCost.typingMs / r.hookCost.typingMs, 3)).AtMost(0.1);
    f.Add("serve_typing_cpu_vs_hook", Num(r.serveCost.typingMs / r.hookCost.typingMs, 3)).AtMost(0.1);
}

void MemoryAndSize(const Results &r, Figures &f)
{
    Members memory;
    // Memory comes from each Design, not from its Cost, so this list is separate from Costs.
    for (const Design *d : {&r.helper, &r.serve, &r.hook, &r.poll})
        memory.push_back({d->key, Group({{"peak_working_set", Num(d->memory.peakWorkingSetKb, 0)},
                                         {"private", Num(d->memory.privateKb, 0)}})});
    f.Add("memory_kb", Group(memory))
        .Note("after the presses above; the helper alone of the designs makes a window, and so loads user32's "
              "window side and the display driver");
    f.Add("size_vs_empty", Num(r.helperKb / r.emptyKb, 3))
        .AtMost(1.3)
        .Note(Fmt("helper %s KiB, empty %s KiB (hook peer %s, polling peer %s)", Shown(r.helperKb, 1).c_str(),
                  Shown(r.emptyKb, 1).c_str(), Shown(r.hookKb, 1).c_str(), Shown(r.pollKb, 1).c_str()));
}

void Measurements(const Results &r, Figures &f)
{
    f.Measurement("startup_median_ms", Group({{"helper", Num(Median(r.startHelper) / 1000)},
                                              {"empty", Num(Median(r.startEmpty) / 1000)},
                                              {"empty_window", Num(Median(r.startWindow) / 1000)}}));
    f.Measurement("typing_cpu_ms_by_GetProcessTimes", ByCost(r, &Cost::typingByProcessTimesMs, 1));
    f.Measurement("bench_own_typing_cpu_ms", ByCost(r, &Cost::benchTypingMs, 1));
    Members retries;
    for (const Costed &c : Costs(r))
        retries.push_back({c.key, Num(c.cost->sync.extraPresses, 0)});
    f.Measurement("sync_press_retries", Group(retries))
        .Note(Fmt("presses beyond one that the synchronising presses of the idle and typing phases needed (held up to "
                  "%lu s each)",
                  kSyncHoldMs / 1000));
    // Two different Sync records: the one in Design belongs to the timed presses, the one in Cost
    // to the idle and typing spans.
    Members presses, costs;
    for (const Design *d : PressDesigns(r))
        presses.push_back({d->key, Num(d->sync.longestMs, 1)});
    for (const Costed &c : Costs(r))
        costs.push_back({c.key, Num(c.cost->sync.longestMs, 1)});
    costs.push_back({"counted", Num(r.counted.sync.longestMs, 1)});
    f.Measurement("sync_press_ms", Group({{"presses", Group(presses)}, {"cost", Group(costs)}}))
        .Note("the longest wait for the answer to a press held down until it was answered, before the timed presses "
              "and around the idle and typing spans");
    f.Measurement("exe_kb", Group({{"helper", Num(r.helperKb, 1)},
                                   {"empty", Num(r.emptyKb, 1)},
                                   {"hook", Num(r.hookKb, 1)},
                                   {"poll", Num(r.pollKb, 1)}}));
    f.Measurement("counted_typing", Group({{"keystrokes", Num(r.scale.countedTyped, 0)},
                                           {"cpu_ms", Num(r.counted.typingMs, 1)},
                                           {"fetched", Text(Counts(r.counted.tail, "fetched"))},
                                           {"sent", Text(Counts(r.counted.tail, "sent"))}}));
}

}  // namespace

void CostFigures(const Results &r, Figures &f)
{
    Startup(r, f);
    Cpu(r, f);
    MemoryAndSize(r, f);
    Measurements(r, f);
}

}  // namespace bench
