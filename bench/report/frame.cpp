/*
 * Runs a bench phase by phase, so that one failing phase does not end the run. RunPhase keeps the
 * phase's number and title where Progress finds them for its line; Fail throws PhaseFailed, which
 * RunPhase catches and turns into a problem. Other exceptions pass through.
 */
#include "frame.h"

#include <algorithm>

#include <stdarg.h>
#include <stdio.h>

namespace bench {

namespace {

int gPhase, gPhases;
const char *gWhat = "";

}  // namespace

int Latency::Missed() const
{
    return (int)std::count_if(us.begin(), us.end(), [](double x) { return isnan(x); });
}

void Progress(int done, int total)
{
    // Prints only when done enters a new fiftieth of total, and at the end: of 1000, at 20, 40 and
    // so on. The total must not be 0.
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

void RunPhase(int n, int count, const char *what, const std::function<void()> &run, std::vector<std::string> &problems)
{
    gPhase = n;
    gPhases = count;
    gWhat = what;
    try {
        run();
    } catch (const PhaseFailed &e) {
        fprintf(stderr, "\n[%d/%d] %s: %s; its figures are left out\n", n, count, what, e.why.c_str());
        problems.push_back(std::string(what) + ": " + e.why);
    }
}

}  // namespace bench
