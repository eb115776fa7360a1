// CPU and memory of another process, as far as the platform tells them.
#pragma once

#include <windows.h>

#include <math.h>

namespace bench {

struct Memory {
    double peakWorkingSetKb = NAN, privateKb = NAN;
};

Memory MemoryOf(HANDLE process);

// GetProcessTimes' user+kernel time, whatever it reports.
double ProcessCpuMs(HANDLE process);

// How this run reads another process's CPU time. Wine answers
// GetProcessTimes on another process with the caller's own times, so there
// the threads' times are summed instead; CheckProcessTimes finds out which.
struct CpuClock {
    bool processTimesWork = true;
    double Ms(HANDLE process) const;
    const char *Source() const;
};

}  // namespace bench
