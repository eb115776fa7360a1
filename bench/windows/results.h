// What a run learns. Each phase fills its own fields; what one phase learns
// that another needs is read from here, and the figures and every file
// written are made from these fields alone.
#pragma once

#include "frame.h"
#include "run_file.h"
#include "usage.h"

#include <iterator>
#include <string>
#include <vector>

namespace bench {

// How much of everything a run does: all of it, or a tenth with --quick,
// whose figures are for trying the bench out, not for keeping.
struct Scale {
    bool quick;
    int presses, starts, typed, countedTyped, holds;
    DWORD idleMs;
    int hotkeyRounds, hotkeyPresses;
    explicit Scale(bool quick = false);
};

// The numbers of hotkeys one app registers at once, each in turn; presses
// are timed at the first, one, and at the last, the most.
constexpr int kHotkeyNs[] = {1, 8, 32};
constexpr int kMostHotkeys = kHotkeyNs[std::size(kHotkeyNs) - 1];
static_assert(kHotkeyNs[0] == 1, "the presses with all held are compared with one held");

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
    Design(const char *key, const char *label) : key(key), label(label) {}
    const char *key;    // its name in the figures and in latency.csv
    const char *label;  // what the chart calls it
    Latency press;
    Memory memory;  // after its presses
    Sync sync;
};

// Each N of the hotkeys phase: medians over its rounds, and the distinct
// helper processes behind the N hotkeys, the most of any round.
struct Hotkeys {
    std::vector<AtN> at = EachN();
    Latency one, most;    // presses with one hotkey held, and with the most held, each in turn
    int crossed = 0;      // presses of the most that reached another hotkey's event
    double idleMs = NAN;  // the helper holding the most, from their last release on

private:
    static std::vector<AtN> EachN();
};

struct Options {
    std::string outDir = ".", machine, commit, node, nodePeer, nodeEcho, nodeHotkeys;
};

struct Results {
    Options options;
    Scale scale;
    std::string date;
    double startUs = NAN;
    CpuClock cpu;                   // how the phases after CheckProcessTimes read a design's CPU
    Latency floor, pipe, nodeEcho;  // nodeEcho: node's own pipe round trip, no package in it
    // Key up to the Node.js app's 'release' callback, timed in the node design's presses.
    Latency release;
    int floorQueuedAtReturn = 0;
    // main2.exe as one hotkey's helper, and as the package runs it (--serve).
    Design helper{"helper", "main2.exe: the helper"}, serve{"serve", "main2.exe --serve: as the package runs it"},
        hook{"hook", "hook peer (low-level keyboard hook)"},
        poll{"poll", "polling peer (GetAsyncKeyState every 20 ms)"}, node{"node", "Node.js app on the npm package"};
    std::vector<double> startHelper, startEmpty, startWindow;
    Cost helperCost, serveCost, hookCost, pollCost, counted;
    // The serve form's CPU over a second of its hotkey held, the mean of the
    // holds; the counted copy of the serve form while other keys are typed,
    // and over one held second.
    double heldMs = NAN;
    std::vector<double> heldEarlyMs;  // of the holds it reported released while held: how far into each, in ms
    Cost countedServeTyping, countedServeHeld;
    double helperKb = NAN, emptyKb = NAN, hookKb = NAN, pollKb = NAN;
    // The bytes main2.exe has beyond the empty exe, section by section as the
    // file holds them (each rounded up to 512), and what each of its objects
    // brings before that rounding.
    std::vector<std::pair<std::string, double>> sizeBySection, sizeBySource;
    Hotkeys hotkeys;
    std::vector<std::string> problems;
};

// Every series of timed presses, as the figures and latency.csv name them,
// in the order the chart shows them.
struct Timed {
    const char *key, *label;
    const Latency *press;
};
std::vector<Timed> PressSeries(const Results &r);

// The designs timed press by press.
inline std::vector<const Design *> PressDesigns(const Results &r)
{
    return {&r.helper, &r.serve, &r.hook, &r.poll, &r.node};
}

}  // namespace bench
