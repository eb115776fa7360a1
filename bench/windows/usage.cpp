/*
 * Reads a process's CPU time in milliseconds and its memory in kilobytes. CpuClock picks the CPU
 * source by processTimesWork: the process's own total, or a sum over its threads. Both add kernel
 * and user time, and a total that cannot be read comes back as NAN, not zero.
 */
#include "usage.h"

#include <psapi.h>
#include <tlhelp32.h>

namespace bench {

namespace {

// FILETIME counts 100 ns ticks, so 25,000 ticks give 2.5 ms.
double FileTimeMs(const FILETIME &f) { return (double)(((ULONGLONG)f.dwHighDateTime << 32) | f.dwLowDateTime) / 1e4; }

double ThreadsCpuMs(DWORD pid)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return NAN;
    double sum = 0;
    THREADENTRY32 te = {};
    // Thread32First fails unless dwSize is set beforehand.
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        // The snapshot holds the threads of every process, whatever pid it was given, so the owner
        // is checked here.
        if (te.th32OwnerProcessID != pid)
            continue;
        HANDLE t = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, te.th32ThreadID);
        FILETIME c, e, k, u;
        // A thread that ended since the snapshot may not open; it adds nothing and the sum goes
        // on.
        if (t && GetThreadTimes(t, &c, &e, &k, &u))
            sum += FileTimeMs(k) + FileTimeMs(u);
        if (t)
            CloseHandle(t);
    }
    CloseHandle(snap);
    return sum;
}

}  // namespace

double ProcessCpuMs(HANDLE process)
{
    FILETIME c, e, k, u;
    return GetProcessTimes(process, &c, &e, &k, &u) ? FileTimeMs(k) + FileTimeMs(u) : NAN;
}

double CpuClock::Ms(HANDLE process) const
{
    return processTimesWork ? ProcessCpuMs(process) : ThreadsCpuMs(GetProcessId(process));
}

const char *CpuClock::Source() const
{
    return processTimesWork ? "GetProcessTimes"
                            : "GetThreadTimes summed over its threads (GetProcessTimes on another process answered "
                              "with the caller's own times)";
}

Memory MemoryOf(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX m = {};
    m.cb = sizeof m;
    Memory r;
    // On failure the result keeps Memory's initial values.
    if (GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS *)&m, sizeof m)) {
        r.peakWorkingSetKb = m.PeakWorkingSetSize / 1024.0;
        // Both are the commit charge by the documentation; Wine leaves PrivateUsage at 0.
        r.privateKb = (m.PrivateUsage ? m.PrivateUsage : m.PagefileUsage) / 1024.0;
    }
    return r;
}

}  // namespace bench
