// What /proc says of a design: its CPU and its memory; and a file's size.
#include "bench.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

std::string ProcFile(pid_t pid, const char *name)
{
    std::string text;
    return ReadFileText(Fmt("/proc/%d/%s", (int)pid, name), text) ? text : "";
}

// The KiB of a "Name:   123 kB" line, or NaN.
double KbOf(const std::string &text, const char *name)
{
    size_t at = text.find(std::string("\n") + name);
    double kb;
    if (at == std::string::npos || sscanf(text.c_str() + at + 1 + strlen(name), " %lf", &kb) != 1)
        return NAN;
    return kb;
}

}  // namespace

// User and system time, fields 14 and 15 of its stat, counted after the
// command's name, which may hold blanks.
double CpuMs(pid_t pid)
{
    std::string stat = ProcFile(pid, "stat");
    size_t paren = stat.rfind(')');
    unsigned long utime, stime;
    if (paren == std::string::npos ||
        sscanf(stat.c_str() + paren + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return NAN;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// The time it has run on a CPU, in ns, the first field of its schedstat:
// finer than the clock ticks of its stat, for spans in which it runs for
// less than a tick.
double RunMs(pid_t pid)
{
    double ns;
    std::string stat = ProcFile(pid, "schedstat");
    return sscanf(stat.c_str(), "%lf", &ns) == 1 ? ns / 1e6 : NAN;
}

double PrivateKb(pid_t pid)
{
    std::string rollup = "\n" + ProcFile(pid, "smaps_rollup");
    return KbOf(rollup, "Private_Clean:") + KbOf(rollup, "Private_Dirty:");
}

double PeakRssKb(pid_t pid) { return KbOf("\n" + ProcFile(pid, "status"), "VmHWM:"); }

double FileKb(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        Fail("no %s", path.c_str());
    return st.st_size / 1024.0;
}

}  // namespace bench
