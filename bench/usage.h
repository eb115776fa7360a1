// CPU and memory of another process, as far as the platform tells them.
#pragma once

#include "bench.h"

namespace bench {

// False where GetProcessTimes on another process answers with the caller's
// own times (Wine); CheckProcessTimes finds out.
extern bool gProcessTimesWork;

// GetProcessTimes' user+kernel time, whatever it reports.
double ProcessCpuMs(HANDLE process);
// The user+kernel time of a process, by whichever call tells it.
double CpuMs(HANDLE process);
// How CpuMs measures, for the results.
const char *CpuSource();

Memory MemoryOf(HANDLE process);

}  // namespace bench
