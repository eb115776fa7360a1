// The figures of what a design costs besides its presses: start-up, CPU
// idle and while other keys are typed, memory and size.
#include "write.h"

#include <stdio.h>
#include <string.h>

namespace bench {

namespace {

// The designs whose CPU was measured alone, by their names in the figures.
struct Costed {
    // Borrowed from the Design in the Results that Costs was given, as is the pointer below, so a
    // Costed must not outlive those Results.
    const char *key;
    const Cost *cost;
};

// The order of this list is the order of the members in each group built from it: helper, serve,
// hook, poll. The counted copies are left out, so a figure that wants them adds them itself, as
// sync_press_ms does.
std::vector<Costed> Costs(const Results &r)
{
    return {{r.helper.key, &r.helperCost},
            {r.serve.key, &r.serveCost},
            {r.hook.key, &r.hookCost},
            {r.poll.key, &r.pollCost}};
}

// One number per design. The pointer to member picks the field, so the same loop serves idleMs,
// typingMs and the two control measurements; it takes only the double fields of Cost.
Value ByCost(const Results &r, double Cost::*of, int digits)
{
    Members m;
    for (const Costed &c : Costs(r))
        m.push_back({c.key, Num(c.cost->*of, digits)});
    return Group(m);
}

// "fetched 0x0100 1234\n..." from the counted copy, as "0x0100: 1234, ..."
// per kind ("fetched", "sent", "woke").
std::string Counts(const std::string &tail, const char *kind)
{
    // Builds the list line by line. With kind "fetched", the lines "fetched 0x0312 2" and "sent
    // 0x0010 1" give "0x0312: 2": the second is read but belongs to another kind.
    std::string out;
    size_t pos = 0;
    while (pos < tail.size()) {
        size_t end = tail.find('\n', pos);
        std::string line = tail.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // A last line without a newline is taken up to the end of the text, and pos then lands on
        // the size, which ends the loop.
        pos = end == std::string::npos ? tail.size() : end + 1;
        // The widths in the sscanf format, 15 and 31, are one less than these sizes and leave room
        // for the terminating zero; change them together.
        char k[16], what[32];
        unsigned n;
        // A line that does not have all three fields is passed over, and so is one of another
        // kind. A carriage return after the number does no harm, since %u stops before it.
        if (sscanf(line.c_str(), "%15s %31s %u", k, what, &n) == 3 && strcmp(k, kind) == 0)
            out += Fmt("%s%s: %u", out.empty() ? "" : ", ", what, n);
    }
    // Cpu compares with this exact word, and an empty tail gives it too.
    return out.empty() ? "none" : out;
}

// Both numbers, or not measured.
double Larger(double a, double b) { return isnan(a) || isnan(b) ? NAN : fmax(a, b); }

// The samples are in microseconds, hence the division by 1000 wherever a time is shown in ms. The
// ratios need no conversion.
void Startup(const Results &r, Figures &f)
{
    double helper = Median(r.startHelper), empty = Median(r.startEmpty), window = Median(r.startWindow);
    std::string note = Fmt("medians: helper %s ms, empty %s ms, empty with the helper's hidden window %s ms.",
                           Shown(helper / 1000).c_str(), Shown(empty / 1000).c_str(), Shown(window / 1000).c_str());
    // How much of the helper's start-up beyond the empty exe the hidden window alone explains.
    // Medians of 10 ms empty, 16 ms window and 18 ms helper give 6 / 8, shown as 75%; a share of 1
    // or more is shown as "all".
    double windowShare = (window - empty) / (helper - empty);
    f.Add("startup_vs_empty", Num(helper / empty, 3))
        .Note(note + Fmt(" Information: the empty exe with the same hidden window and no hotkey takes %.2f× the "
                         "empty exe, %s of the helper's extra start-up: loading user32 and the display driver and "
                         "making a window%s, which an exe without a window never does.",
                         window / empty, windowShare >= 1 ? "all" : Fmt("%.0f%%", windowShare * 100).c_str(),
                         Platform() != "Windows" ? " (under Wine: winex11 and a connection to the X server)" : ""));
    // Measured against the exe that makes the same window, so what is left above 1 is the helper's
    // own work. With 18 ms and 16 ms it is 1.125.
    double vsWindow = helper / window;
    std::string windowNote = Fmt("the helper's start-up beyond the window: %s ms of %s ms.",
                                 Shown((helper - window) / 1000).c_str(), Shown(helper / 1000).c_str());
    // The explanation is added only when the ratio is over its limit, so that a figure within the
    // goal does not carry the word "Missed".
    if (vsWindow > Limit("startup_vs_window"))
        windowNote += " Missed: beyond the empty exe's window, the helper loads a cursor and two icons for its "
                      "window class, hides the window and registers its hotkey (each a call into the window system's "
                      "server) before its first line.";
    f.Add("startup_vs_window", Num(vsWindow, 3)).Note(windowNote);
}

void Cpu(const Results &r, Figures &f)
{
    // All four designs are shown, but the value judged is the larger of the helper's and the serve
    // form's. If either was not measured, Larger gives NAN, so that one of them cannot stand for
    // both.
    f.Add("idle_cpu_ms", ByCost(r, &Cost::idleMs, 1))
        .On(Larger(r.helperCost.idleMs, r.serveCost.idleMs))
        .Note("the serve form's span starts once it has reported the key of the press before it up; the polling peer "
              "wakes 50 times a second");
    // Both come from what the counted copy wrote after its quit, so they cover its whole run, the
    // two synchronising presses included.
    std::string fetched = Counts(r.counted.tail, "fetched"), sent = Counts(r.counted.tail, "sent");
    std::string note = Fmt("counted copy of the helper: %s ms over %d keystrokes; messages it fetched: %s (the "
                           "presses that bracket the typing); sent to it: %s.",
                           Shown(r.counted.typingMs, 1).c_str(), r.scale.countedTyped, fetched.c_str(), sent.c_str());
    // 0x0312 is WM_HOTKEY, fetched once for the press before the typing and once for the press
    // after it. The match is on the whole text: a third hotkey message or one message of another
    // kind makes it differ, and the sentence is left out.
    if (fetched == "0x0312: 2" && sent == "none")
        note += " Nothing but the hotkey reaches the helper's thread while other keys are typed.";
    // Two lists filled in step. Only the first names the designs, so the bench's own numbers are
    // read in the same order.
    std::string read, used;
    for (const Costed &c : Costs(r)) {
        read += Fmt("%s%s %s", read.empty() ? "" : ", ", c.key, Shown(c.cost->typingByProcessTimesMs, 1).c_str());
        used += Fmt("%s%s", used.empty() ? "" : ", ", Shown(c.cost->benchTypingMs, 1).c_str());
    }
    note += Fmt(" GetProcessTimes on each design over the same span read %s ms, and the bench itself used %s ms",
                read.c_str(), used.c_str());
    // The sentence before this was left without its full stop, so that it can end here or go on
    // with the warning about the platform.
    note += r.cpu.processTimesWork ? "." : ": on this platform it reports the caller's own CPU, not the design's.";
    f.Add("typing_cpu_ms", ByCost(r, &Cost::typingMs, 1)).Note(note);
    // Below 1 the helper used less CPU than the hook peer over the same number of keystrokes: 5 ms
    // against 20 ms gives 0.25.
    f.Add("typing_cpu_vs_hook", Num(r.helperCost.typingMs / r.hookCost.typingMs, 3));
    f.Add("serve_typing_cpu_vs_hook", Num(r.serveCost.typingMs / r.hookCost.typingMs, 3));
}

// What a second of a held hotkey costs the serve form, which looks at the key
// until it is up.
void Held(const Results &r, Figures &f)
{
    // The counts come from the counted copy's run and the CPU figure from the plain serve form's,
    // which are separate processes.
    const std::string &held = r.countedServeHeld.tail;
    std::string note =
        Fmt("the serve form's CPU over %.0f s of its hotkey held, from its press line on, the mean of %d "
            "holds; it looks at the key every 10 ms until it is up. Its counted copy, from its start "
            "to its end with one held second among them: fetched %s; waits ended %s.",
            kHeldUs / 1e6, r.scale.holds, Counts(held, "fetched").c_str(), Counts(held, "woke").c_str());
    // HoldOnce records at most one early release per hold, so this is also the number of holds
    // that were cut short.
    size_t early = r.heldEarlyMs.size();
    // A helper that stopped looking early did not pay for a held second:
    // its CPU is shown, but no goal is judged on it.
    if (early)
        note += Fmt(" Not judged: in %d of %d holds it reported the key up while it was still held, %s ms into the "
                    "hold (median), and stopped looking (see release_early).",
                    (int)early, r.scale.holds, Shown(Median(r.heldEarlyMs), 0).c_str());
    // One early hold is enough to withhold the judgement, because heldMs is the mean of all holds
    // and the short one has already lowered it.
    f.Add("held_cpu_ms", Num(r.heldMs, 1)).On(early ? NAN : r.heldMs).Note(note);
}

void MemoryAndSize(const Results &r, Figures &f)
{
    Members memory;
    // Memory is kept with each Design and not with its Cost, so this walks the designs themselves
    // instead of the list from Costs.
    for (const Design *d : {&r.helper, &r.serve, &r.hook, &r.poll})
        memory.push_back({d->key, Group({{"peak_working_set", Num(d->memory.peakWorkingSetKb, 0)},
                                         {"private", Num(d->memory.privateKb, 0)}})});
    f.Add("memory_kb", Group(memory))
        .Note("after the presses above; the helper alone of the designs makes a window, and so loads user32's "
              "window side and the display driver");
    f.Add("size_vs_empty", Num(r.helperKb / r.emptyKb, 3))
        .Note(Fmt("helper %s KiB, empty %s KiB (hook peer %s, polling peer %s)", Shown(r.helperKb, 1).c_str(),
                  Shown(r.emptyKb, 1).c_str(), Shown(r.hookKb, 1).c_str(), Shown(r.pollKb, 1).c_str()));
}

// The plain numbers behind the ratios and notes above, and the controls that show how far the
// measuring itself can be relied on.
void Measurements(const Results &r, Figures &f)
{
    f.Add("startup_median_ms", Group({{"helper", Num(Median(r.startHelper) / 1000)},
                                      {"empty", Num(Median(r.startEmpty) / 1000)},
                                      {"empty_window", Num(Median(r.startWindow) / 1000)}}));
    f.Add("typing_cpu_ms_by_GetProcessTimes", ByCost(r, &Cost::typingByProcessTimesMs, 1));
    f.Add("bench_own_typing_cpu_ms", ByCost(r, &Cost::benchTypingMs, 1));
    Members retries;
    // Zero means that the press before the typing and the one after it were both answered during
    // their first hold.
    for (const Costed &c : Costs(r))
        retries.push_back({c.key, Num(c.cost->sync.extraPresses, 0)});
    f.Add("sync_press_retries", Group(retries))
        .Note(Fmt("presses beyond one that the synchronising presses of the idle and typing phases needed (held up to "
                  "%lu s each)",
                  kSyncHoldMs / 1000));
    // Two separate sets of waits: those of the press phases, kept in each Design, and those of the
    // cost phases, kept in each Cost.
    Members presses, costs;
    for (const Design *d : PressDesigns(r))
        presses.push_back({d->key, Num(d->sync.longestMs, 1)});
    for (const Costed &c : Costs(r))
        costs.push_back({c.key, Num(c.cost->sync.longestMs, 1)});
    // Costs does not list the counted copy, so its wait is added by hand.
    costs.push_back({"counted", Num(r.counted.sync.longestMs, 1)});
    f.Add("sync_press_ms", Group({{"presses", Group(presses)}, {"cost", Group(costs)}}))
        .Note("the longest wait for the answer to a press held down until it was answered, before the timed presses "
              "and around the idle and typing spans");
    Members bySection, bySource;
    for (const auto &section : r.sizeBySection)
        bySection.push_back({section.first, Num(section.second, 0)});
    for (const auto &part : r.sizeBySource)
        bySource.push_back({part.first, Num(part.second, 0)});
    f.Add("size_by_section_bytes", Group(bySection))
        .Note("main2.exe's bytes less the empty exe's, section by section as the file holds them, each section "
              "rounded up to 512, those of the same size left out; lld keeps the import tables in .rdata, GNU ld in "
              ".idata");
    f.Add("size_by_source_bytes", Group(bySource))
        .Note("what each of main2's objects brings, its code, data and resources before that rounding; the imports "
              "and the runtime are the linker's");
    f.Add("exe_kb", Group({{"helper", Num(r.helperKb, 1)},
                           {"empty", Num(r.emptyKb, 1)},
                           {"hook", Num(r.hookKb, 1)},
                           {"poll", Num(r.pollKb, 1)}}));
    f.Add("counted_typing", Group({{"keystrokes", Num(r.scale.countedTyped, 0)},
                                   {"cpu_ms", Num(r.counted.typingMs, 1)},
                                   {"fetched", Text(Counts(r.counted.tail, "fetched"))},
                                   {"sent", Text(Counts(r.counted.tail, "sent"))}}));
    // Both runs keep their CPU in typingMs. For the held run CountedServe stores there what
    // HoldOnce returned, so the number under "held" is the CPU of the held second and has nothing
    // to do with typing.
    const Cost &typing = r.countedServeTyping, &held = r.countedServeHeld;
    f.Add("counted_serve", Group({{"typing", Group({{"keystrokes", Num(r.scale.countedTyped, 0)},
                                                    {"cpu_ms", Num(typing.typingMs, 1)},
                                                    {"fetched", Text(Counts(typing.tail, "fetched"))},
                                                    {"sent", Text(Counts(typing.tail, "sent"))},
                                                    {"woke", Text(Counts(typing.tail, "woke"))}})},
                                  {"held", Group({{"seconds", Num(kHeldUs / 1e6, 0)},
                                                  {"cpu_ms", Num(held.typingMs, 1)},
                                                  {"fetched", Text(Counts(held.tail, "fetched"))},
                                                  {"sent", Text(Counts(held.tail, "sent"))},
                                                  {"woke", Text(Counts(held.tail, "woke"))}})}}))
        .Note("the counted copy of the serve form (main2.cpp and serve.cpp with every fetched and sent message and "
              "the end of every wait counted): over the typing, from the release of the press before it to that of "
              "the press after it (0x0312 WM_HOTKEY, 0x0113 WM_TIMER of those presses' release checks); held, from "
              "its start to its end, a press held one second among them; woke: waits that ended for a message, and "
              "for queued commands (its add and the end of its input)");
}

}  // namespace

// The note on memory speaks of "the presses above", so the figures of the presses have to be added
// before these for it to read right.
void CostFigures(const Results &r, Figures &f)
{
    Startup(r, f);
    Cpu(r, f);
    Held(r, f);
    MemoryAndSize(r, f);
    Measurements(r, f);
}

}  // namespace bench
