// What every Linux phase shares: the pace of presses, the keys, what a run
// learns, how a phase fails, and the phases themselves.
#pragma once

#include "caller.h"
#include "frame.h"
#include "protocol.h"
#include "run_file.h"

#include <functional>

namespace bench {

// Presses and other keys come at the pace of frame.h, as on Windows; each
// press with Ctrl.
constexpr unsigned kCtrl = MODS_CONTROL;
// A synchronising press is held until it is answered, pressed again every
// kSyncHoldMs, for at most kSyncDeadlineMs.
constexpr int kSyncHoldMs = 2000, kSyncDeadlineMs = 30000, kNodeStartMs = 30000;
// A key per use, each with Ctrl, so that nothing left over from one phase
// can answer another.
constexpr unsigned kFloorKey = 'K', kHelperKey = 'L', kRecordKey = 'M', kPollKey = 'N', kNodeKey = 'O';
constexpr unsigned kStartKey = 'P', kIdleHelperKey = 'Q', kIdleRecordKey = 'R', kIdlePollKey = 'S';
constexpr unsigned kHoldKey = 'J';
constexpr int kHotkeyNs[] = {1, 8, 32};
// Through the portal: the hotkeys bound at once against one.
constexpr int kPortalBindN = 32;

// A receiver of the portal's signals: each Activated timed to its press
// line and each Deactivated to its release line, from the stand-in's time
// stamp of the signal, and from our asking the stand-in for it.
struct Signalled {
    Latency press, release;
    std::vector<double> pressAskedUs, releaseAskedUs;
};

// Binding through the portal: the ms from the write to the answer, for
// one hotkey and for kPortalBindN written at once.
struct Binds {
    std::vector<double> oneMs, allMs;
};

struct Cost {
    double idleMs = NAN, typingMs = NAN;
};

// Holds of a second: the helper's CPU over them, left alone and typed
// through, and what the focused window got of the keys typed meanwhile.
struct Holds {
    int n = 0, typed = 0, reached = 0, ownKey = 0;
    double heldMs = NAN, typingMs = NAN;
};

struct Scale {
    bool quick;
    int presses, starts, typed, rounds, idleMs, binds;
    explicit Scale(bool quick = false);
};

struct Options {
    std::string outDir = ".", machine, commit, node, nodePeer, nodeEcho;
};

struct Results {
    Options options;
    Scale scale;
    std::string date;
    double startUs = NAN;
    // Key down to its answer; the helper's and the floor's key up to theirs too.
    Latency floor, floorUp, pipe, helper, helperUp, record, poll, node, nodeUp, nodeEcho;
    Cost helperCost, recordCost, pollCost;
    Holds holds;
    std::vector<double> startHelper, startEmpty;
    double helperKb = NAN, emptyKb = NAN;
    std::vector<AtN> byN;
    // Through the portal: the helper and the reference, D-Bus alone.
    Signalled portal, dbus;
    Binds binds, dbusBinds;
    std::vector<std::string> problems;
};

using Phase = PhaseOf<Results>;

// ---- the schedule's clock (run.cpp)

// Sleeps to a point on the schedule; the last fraction is spent spinning.
void SleepUntil(double us);

// ---- timing presses (presses.cpp)

// Waits up to timeoutMs for the answer to press number `press`; true if one
// came, with the design's own time stamp of it in `stamp` if it gives one.
using Wait = std::function<bool(int press, int timeoutMs, double &stamp)>;
// Ctrl+vk `presses` times at the pace, each held kHoldUs, timed to its
// answer; with `releases` (a wait and its latency) key up to its answer too.
struct Releases {
    Latency &l;
    Wait wait;
};
void TimePresses(unsigned vk, int presses, Latency &l, const Wait &wait, const Releases *releases = nullptr,
                 const std::function<void()> &between = nullptr);

// ---- the designs (designs.cpp)

// main2 --serve holding Ctrl+vk as hotkey 1, once it has said so.
void StartServeOrFail(caller::Helper &h, unsigned vk);
// Closes its input, which must end it with status 0.
void EndServeOrFail(caller::Helper &h);
// A program beside us that says "0" once it is ready, or fails the phase.
void StartOrFail(caller::Helper &h, const std::vector<std::string> &argv, int statusMs = caller::kDeadlineMs,
                 const caller::StartOptions &options = {});
// Ends a peer that has no input to close.
void StopOrFail(caller::Helper &h);
// The next line without its line end, by the deadline; false if none.
bool NextLine(caller::Helper &h, int timeoutMs, std::string &line);
// Lines until one that is `line`, or the phase fails at the deadline.
void AwaitLine(caller::Helper &h, const std::string &line, const char *when);
// The next lines, each of `lines` in order, or the phase fails at the deadline.
void AwaitLines(caller::Helper &h, const std::vector<std::string> &lines, const char *when);
// The helper's path, or the phase fails if it is not built.
std::string HelperOrFail();
// A press held until the design answers it with `answer` (its first word):
// then it is in its loop and has handled every key before.
void SyncPress(caller::Helper &h, unsigned vk, const char *when, const std::string &answer = "press");
// "WORD T": a word and the time stamp after it.
bool Stamped(const std::string &line, const char *word, double &stamp);
// The key code a letter's virtual-key code types, as a decimal argument.
std::string KeycodeArg(unsigned vk);
// The add of the i-th of many hotkeys of one helper, each a combination of its own (hotkeys.cpp).
std::string HotkeyAdd(int i);

// ---- /proc (usage.cpp)
double CpuMs(pid_t pid);
double RunMs(pid_t pid);
double PrivateKb(pid_t pid);
double PeakRssKb(pid_t pid);
double FileKb(const std::string &path);

// ---- the phases, each in the file its concern names
void FloorPresses(Results &r);        // presses.cpp
void HelperPresses(Results &r);       // presses.cpp
void RecordPresses(Results &r);       // presses.cpp
void PollPresses(Results &r);         // presses.cpp
void NodePresses(Results &r);         // presses.cpp
void HotkeysByN(Results &r);          // hotkeys.cpp
void StartUps(Results &r);            // startup.cpp
void Sizes(Results &r);               // startup.cpp
void HelperCost(Results &r);          // cost.cpp
void RecordCost(Results &r);          // cost.cpp
void PollCost(Results &r);            // cost.cpp
void TypingThroughHolds(Results &r);  // holds.cpp
void PortalPresses(Results &r);       // portal.cpp
void PortalBinds(Results &r);         // portal.cpp

// figures.cpp, write.cpp
Figures MakeFigures(const Results &r);
std::vector<Series> SeriesOf(const Results &r);
bool WriteRun(const Results &r, double minutes);

}  // namespace bench
