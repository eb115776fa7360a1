// What a run learns. Each phase fills its own fields; what one phase learns
// that another needs is read from here, and the figures and every file
// written are made from these fields alone.
#pragma once

#include "usage.h"

#include <iterator>
#include <string>
#include <vector>

namespace bench {

// How much of everything a run does: all of it, or a tenth with --quick,
// whose figures are for trying the bench out, not for keeping.
struct Scale {
    bool quick;
    int presses, starts, typed, countedTyped;
    DWORD idleMs;
    int hotkeyRounds, hotkeyPresses;
    explicit Scale(bool quick = false);
};

// The numbers of hotkeys one app registers at once, each in turn; presses
// are timed at the first, one, and at the last, the most.
constexpr int kHotkeyNs[] = {1, 8, 32};
constexpr int kMostHotkeys = kHotkeyNs[std::size(kHotkeyNs) - 1];
static_assert(kHotkeyNs[0] == 1, "the presses with all held are compared with one held");

// The q quantile of the measured values (NaN: not measured, skipped).
double Percentile(std::vector<double> v, double q);
inline double Median(const std::vector<double> &v) { return Percentile(v, 0.5); }

struct Latency {
    std::vector<double> us;         // one per press, NaN when it was missed; empty when never measured
    std::vector<double> toStampUs;  // press to the design's own time stamp of its answer, where it gives one
    int extra = 0, wrong = 0;
    double P50() const { return Percentile(us, 0.50); }
    double P99() const { return Percentile(us, 0.99); }
    int Missed() const;
    double MissedShare() const { return us.empty() ? NAN : (double)Missed() / us.size(); }
};

// How a design was brought to a known point: the longest wait for an answer
// to a synchronising press, and how many presses beyond one each needed.
struct Sync {
    double longestMs = NAN;
    int extraPresses = 0;
};

struct Cost {
    double idleMs = NAN, typingMs = NAN;
    // The same span by GetProcessTimes on the design, and on ourselves.
    double typingByProcessTimesMs = NAN, benchTypingMs = NAN;
    Sync sync;
    std::string tail;  // what the design wrote after its presses (the counted copy's counts)
};

struct Design {
    explicit Design(const char *key) : key(key) {}
    const char *key;  // its name in the figures and in latency.csv
    Latency press;
    Memory memory;  // after its presses
    Sync sync;
};

// One N of the hotkeys phase: medians over its rounds.
struct HotkeysAt {
    explicit HotkeysAt(int n) : n(n) {}
    int n;
    double helpers = NAN;  // distinct helper processes behind the N hotkeys, the most of any round
    double registerMs = NAN, privateKb = NAN, peakWorkingSetKb = NAN;
};

struct Hotkeys {
    std::vector<HotkeysAt> at = EachN();
    Latency one, most;    // presses with one hotkey held, and with the most held, each in turn
    int crossed = 0;      // presses of the most that reached another hotkey's event
    double idleMs = NAN;  // the helper holding the most, from their last release on
    // What one more hotkey adds: the least-squares slope over N.
    double PerHotkey(double HotkeysAt::*of) const;

private:
    static std::vector<HotkeysAt> EachN();
};

struct Options {
    std::string outDir = ".", machine, node, nodePeer, nodeEcho, nodeHotkeys;
};

struct Results {
    Options options;
    Scale scale;
    std::string date;
    double startUs = NAN;
    CpuClock cpu;                   // how the phases after CheckProcessTimes read a design's CPU
    Latency floor, pipe, nodeEcho;  // nodeEcho: node's own pipe round trip, no package in it
    int floorQueuedAtReturn = 0;
    // main2.exe as one hotkey's helper, and as the package runs it (--serve).
    Design helper{"helper"}, serve{"serve"}, hook{"hook"}, poll{"poll"}, node{"node"};
    std::vector<double> startHelper, startEmpty, startWindow;
    Cost helperCost, serveCost, hookCost, pollCost, counted;
    double helperKb = NAN, emptyKb = NAN, hookKb = NAN, pollKb = NAN;
    Hotkeys hotkeys;
    std::vector<std::string> problems;
};

// Every series of timed presses, as the figures and latency.csv name them,
// in the order the chart shows them.
struct Series {
    const char *key;
    const Latency *press;
};
std::vector<Series> PressSeries(const Results &r);

// The designs timed press by press.
inline std::vector<const Design *> PressDesigns(const Results &r)
{
    return {&r.helper, &r.serve, &r.hook, &r.poll, &r.node};
}

}  // namespace bench
