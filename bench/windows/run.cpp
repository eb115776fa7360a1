// The run's frame: phases in turn with their progress, a phase that fails
// ending alone, and the schedule's clock.
#include "bench.h"

#include <stdarg.h>
#include <stdio.h>

namespace bench {

namespace {

int gPhase, gPhases;
const char *gWhat = "";

}  // namespace

void Progress(int done, int total)
{
    if (done * 50LL / total == (done - 1) * 50LL / total && done != total)
        return;
    fprintf(stderr, "\r[%d/%d] %-36s %6d/%d", gPhase, gPhases, gWhat, done, total);
    if (done == total)
        fputc('\n', stderr);
    fflush(stderr);
}

[[noreturn]] void Fail(const char *fmt, ...)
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
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, WM_HOTKEY - 1, PM_REMOVE) ||
               PeekMessageA(&m, nullptr, WM_HOTKEY + 1, 0xFFFFFFFF, PM_REMOVE))
            DispatchMessageA(&m);
        double left = us - caller::NowUs();
        if (left <= 0)
            return;
        // Whole milliseconds asleep; only the last fraction is spent spinning.
        Sleep(left >= 1200 ? (DWORD)((left - 200) / 1000) : 0);
    }
}

std::string Platform()
{
    typedef const char *(CDECL * Version)(void);
    Version v = (Version)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    return v ? std::string("Wine ") + v() : "Windows";
}

}  // namespace bench
