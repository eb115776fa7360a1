// What every part of the bench shares: the run's scale and pace, the keys,
// how a phase reports progress or fails, and the results the phases fill in
// and the figures are made from.
#pragma once

#include "caller.h"

#include <math.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

extern int gScale;  // 10 with --quick
inline int Presses() { return 1000 / gScale; }
inline int Starts() { return 50 / gScale; }
inline DWORD IdleMs() { return 10000 / gScale; }
inline int Typed() { return 10000 / gScale; }
inline int CountedTyped() { return 2000 / gScale; }
// The hotkeys phase: rounds of registering each N, and presses at N = 1 and
// N = 32 (each of the 32 pressed in turn, the same number of times).
inline int HotkeyRounds() { return gScale > 1 ? 1 : 5; }
inline int HotkeyPresses() { return 32 * (gScale > 1 ? 1 : 8); }

// A steady pace of presses, each held about as long as a typist holds a key;
// longer than two polling periods, so the polling peer can see every one.
constexpr double kPaceUs = 75000;
constexpr double kHoldUs = 40000;
// Other keys, typed at 500 a second.
constexpr double kTypePaceUs = 2000;
constexpr char kTypedKeys[] = "TUVWXYZ";
// A synchronising press is held until it is answered; a design that has not
// answered it by then is taken to answer nothing.
constexpr DWORD kSyncHoldMs = 2000, kSyncDeadlineMs = 30000;
// node.exe starts slowly on a cold machine.
constexpr DWORD kNodeStartMs = 60000;

// A key per use, none of them the tests' or the demo's, so that a process
// left over from one part cannot answer another.
constexpr WORD kFloorKey = 'K', kHelperKey = 'L', kHookKey = 'M', kPollKey = 'N', kStartKey = 'P';
constexpr WORD kIdleHelperKey = 'Q', kIdleHookKey = 'R', kIdlePollKey = 'S', kCountedKey = 'J', kNodeKey = 'O';

std::string Fmt(const char *fmt, ...);

// A combination as SendInput presses it: the modifier keys, then the key.
struct Keys {
    std::vector<WORD> modifiers;
    WORD vk;
};

// ---- progress, and a phase that goes wrong

struct PhaseFailed {
    std::string why;
};

// Ends the phase that is running, not the run.
[[noreturn]] void Fail(const char *fmt, ...);

// Shows how far the running phase has come.
void Progress(int done, int total);

// ---- time, and what the figures are made of

// Sleeps to a point on the schedule, handing on whatever reaches this
// thread's queue meanwhile except the floor's hotkey messages.
void SleepUntil(double us);

// The q quantile of the measured values (NaN: not measured, skipped).
double Percentile(std::vector<double> v, double q);
inline double Median(const std::vector<double> &v) { return Percentile(v, 0.5); }

// "Wine 8.0" under Wine, else "Windows".
std::string Platform();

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

struct Memory {
    double peakWorkingSetKb = NAN, privateKb = NAN;
};

struct Cost {
    double idleMs = NAN, typingMs = NAN;
    // The same span by GetProcessTimes on the design, and on ourselves.
    double typingByProcessTimesMs = NAN, benchTypingMs = NAN;
    Sync sync;
    std::string tail;  // what the design wrote after its presses (the counted copy's counts)
};

struct Design {
    const char *key, *exe;
    WORD vk;
    Latency press;
    Memory memory;
    Sync sync;
};

// One N of the hotkeys phase: a value per round.
struct HotkeysAt {
    int n;
    std::vector<double> registerMs, privateKb, peakWorkingSetKb;
};

struct Hotkeys {
    std::vector<HotkeysAt> at = {{1, {}, {}, {}}, {8, {}, {}, {}}, {32, {}, {}, {}}};
    Latency one, all;     // presses with one hotkey held, and in turn with all 32
    int crossed = 0;      // presses of the 32 that reached another hotkey's event
    double idleMs = NAN;  // the 32 helpers together
};

struct Options {
    std::string outDir = ".", machine, node, nodePeer, nodeEcho, nodeHotkeys;
};

struct Results {
    Options options;
    std::string date;
    double startUs = caller::NowUs();
    Latency floor, pipe, nodeEcho;  // nodeEcho: node's own pipe round trip, no package in it
    int floorQueuedAtReturn = 0;
    Design helper{"helper", "main2.exe", kHelperKey, {}, {}, {}};
    Design hook{"hook", "bench_hook_peer.exe", kHookKey, {}, {}, {}};
    Design poll{"poll", "bench_poll_peer.exe", kPollKey, {}, {}, {}};
    Design node{"node", nullptr, kNodeKey, {}, {}, {}};
    std::vector<double> startHelper, startEmpty, startWindow;
    Cost helperCost, hookCost, pollCost, counted;
    double helperKb = NAN, emptyKb = NAN, hookKb = NAN, pollKb = NAN;
    Hotkeys hotkeys;
    std::vector<std::string> problems;
};

struct Phase {
    const char *what;
    void (*run)(Results &);
};

// Runs each phase in turn; one that fails leaves its figures missing and
// says why in the results' problems, and the run goes on.
void RunPhases(const std::vector<Phase> &phases, Results &r);

// The designs timed press by press, in the order the chart shows them.
inline std::vector<const Design *> PressDesigns(const Results &r) { return {&r.helper, &r.hook, &r.poll, &r.node}; }

// ---- the phases, each in the file its concern names

// cost.cpp
void CheckProcessTimes(Results &r);
void HelperCost(Results &r);
void HookCost(Results &r);
void PollCost(Results &r);
void CountedCost(Results &r);
// presses.cpp
void FloorPresses(Results &r);
void HelperPresses(Results &r);
void HookPresses(Results &r);
void PollPresses(Results &r);
void NodePresses(Results &r);
// startup.cpp
void StartUps(Results &r);
void Sizes(Results &r);
// hotkeys.cpp
void HotkeysRegister(Results &r);
void HotkeysPresses(Results &r);

}  // namespace bench
