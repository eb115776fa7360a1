// The run's frame: phases in turn with their progress, a phase that fails
// ending alone, the schedule's clock, and the scale.
#include "bench.h"

#include <stdarg.h>
#include <stdio.h>
#include <time.h>

namespace bench {

namespace {

int gPhase, gPhases;
const char *gWhat = "";

int Tenth(bool quick, int all) { return quick ? all / 10 : all; }

}  // namespace

Scale::Scale(bool quick)
    : quick(quick), presses(Tenth(quick, 1000)), starts(Tenth(quick, 50)), typed(Tenth(quick, 10000)),
      rounds(quick ? 1 : 5), idleMs(Tenth(quick, 10000)), binds(Tenth(quick, 100))
{
}

int Latency::Missed() const
{
    int n = 0;
    for (double t : us)
        n += isnan(t);
    return n;
}

void Progress(int done, int total)
{
    if (done * 50LL / total == (done - 1) * 50LL / total && done != total)
        return;
    fprintf(stderr, "\r[%d/%d] %-36s %6d/%d", gPhase, gPhases, gWhat, done, total);
    if (done == total)
        fputc('\n', stderr);
    fflush(stderr);
}

void Fail(const char *fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    throw PhaseFailed{buf};
}

void RunPhases(const std::vector<Phase> &phases, Results &r)
{
    gPhases = (int)phases.size();
    for (const Phase &p : phases) {
        ++gPhase;
        gWhat = p.what;
        try {
            p.run(r);
        } catch (const PhaseFailed &e) {
            fprintf(stderr, "\n[%d/%d] %s: %s; its figures are left out\n", gPhase, gPhases, p.what, e.why.c_str());
            r.problems.push_back(std::string(p.what) + ": " + e.why);
        }
    }
}

void SleepUntil(double us)
{
    for (;;) {
        double left = us - caller::NowUs();
        if (left <= 0)
            return;
        if (left >= 1200) {
            long long ns = (long long)((left - 200) * 1000);
            timespec t = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
            nanosleep(&t, nullptr);
        }
    }
}

}  // namespace bench
