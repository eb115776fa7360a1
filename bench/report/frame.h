// What both platforms' benches share: the pace of presses, a series of
// timed presses, and the run's frame, phases in turn with their progress, a
// phase that fails ending alone.
#pragma once

#include "figures.h"

#include <functional>
#include <string>
#include <vector>

namespace bench {

// A steady pace of presses, each held about as long as a typist holds a key;
// longer than two polling periods, so a polling peer can see every one.
constexpr double kPaceUs = 75000, kHoldUs = 40000;
// Other keys, typed at 500 a second.
constexpr double kTypePaceUs = 2000;
constexpr char kTypedKeys[] = "TUVWXYZ";

// All of a count, or a tenth of it with --quick.
inline int Tenth(bool quick, int all) { return quick ? all / 10 : all; }

struct Latency {
    std::vector<double> us;         // one per press, NaN when it was missed; empty when never measured
    std::vector<double> toStampUs;  // press to the design's own time stamp of its answer, where it gives one
    int extra = 0, wrong = 0;
    int early = 0;  // releases answered while the key was still down, kept out of us
    double P50() const { return Percentile(us, 0.50); }
    double P99() const { return Percentile(us, 0.99); }
    int Missed() const;
    double MissedShare() const { return us.empty() ? NAN : (double)Missed() / us.size(); }
};

struct PhaseFailed {
    std::string why;
};

// Ends the phase that is running, not the run.
[[noreturn]] void Fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Shows how far the running phase has come.
void Progress(int done, int total);

// Runs phase n of count; one that fails says why in `problems`.
void RunPhase(int n, int count, const char *what, const std::function<void()> &run, std::vector<std::string> &problems);

template <class Results> struct PhaseOf {
    const char *what;
    void (*run)(Results &);
};

// Runs each phase in turn; one that fails leaves its figures missing and
// says why in the results' problems, and the run goes on.
template <class Results> void RunPhases(const std::vector<PhaseOf<Results>> &phases, Results &r)
{
    for (size_t i = 0; i < phases.size(); i++)
        RunPhase((int)i + 1, (int)phases.size(), phases[i].what, [&] { phases[i].run(r); }, r.problems);
}

}  // namespace bench
