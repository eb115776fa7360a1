// Measures the helper side by side with the floor and two peer designs, in
// one run, and writes results.md and results.json. Absolute times drift from
// run to run on a shared machine; the figures that matter are ratios to a
// reference measured in the same run, built and started the same way.
//   bench.exe OUTPUT_DIR [MACHINE] [--quick]
// --quick runs a tenth of everything, to try the bench out; its figures are
// not the ones to keep.
#include "caller.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using caller::Helper;
using caller::KeysDown;
using caller::KeysUp;
using caller::NowUs;

namespace {

int gScale = 1;  // 10 with --quick
int Presses() { return 1000 / gScale; }
int Starts() { return 50 / gScale; }
DWORD IdleMs() { return 10000 / gScale; }
int Typed() { return 10000 / gScale; }
int CountedTyped() { return 2000 / gScale; }

// A steady pace of presses, each held about as long as a typist holds a key;
// longer than two polling periods, so the polling peer can see every one.
constexpr double kPaceUs = 75000;
constexpr double kHoldUs = 40000;
// Other keys, typed at 500 a second.
constexpr double kTypePaceUs = 2000;
const char kTypedKeys[] = "TUVWXYZ";

// A key per use, none of them the tests' or the demo's, so that a process
// left over from one part cannot answer another.
constexpr WORD kFloorKey = 'K', kHelperKey = 'L', kHookKey = 'M', kPollKey = 'N', kStartKey = 'P';
constexpr WORD kIdleHelperKey = 'Q', kIdleHookKey = 'R', kIdlePollKey = 'S', kCountedKey = 'J';

const std::vector<WORD> kCtrl = {VK_CONTROL};

// ---- progress and failure

int gPhase;
constexpr int kPhases = 10;
const char *gWhat = "";

void Phase(const char *what)
{
    ++gPhase;
    gWhat = what;
}

void Progress(int done, int total)
{
    if (done * 50LL / total == (done - 1) * 50LL / total && done != total)
        return;
    fprintf(stderr, "\r[%d/%d] %-34s %6d/%d", gPhase, kPhases, gWhat, done, total);
    if (done == total)
        fputc('\n', stderr);
    fflush(stderr);
}

[[noreturn]] void Fail(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "\nbench: %s: ", gWhat);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(1);
}

// ---- time, keys, processes

// Sleeps to a point on the schedule, handing on whatever reaches this
// thread's queue meanwhile except the floor's hotkey messages.
void SleepUntil(double us)
{
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, WM_HOTKEY - 1, PM_REMOVE) ||
               PeekMessageA(&m, nullptr, WM_HOTKEY + 1, 0xFFFFFFFF, PM_REMOVE))
            DispatchMessageA(&m);
        double left = us - NowUs();
        if (left <= 0)
            return;
        // Whole milliseconds asleep; only the last fraction is spent spinning.
        Sleep(left >= 1200 ? (DWORD)((left - 200) / 1000) : 0);
    }
}

std::string Command(const char *exe, WORD vk) { return caller::Quoted(caller::BesideUs(exe)) + " " + std::to_string(vk); }

void StartOrFail(Helper &h, const std::string &command)
{
    if (!h.Start(command))
        Fail("could not start %s (error %lu)", command.c_str(), GetLastError());
    std::string status = h.ReadLine();
    if (status != "0\r\n")
        Fail("%s wrote \"%s\" for its status", command.c_str(), caller::Escaped(status).c_str());
}

void QuitOrFail(Helper &h)
{
    DWORD code;
    if (!h.PostQuit(0) || (h.ReadToEnd(), !h.WaitExit(code)))
        Fail("did not end on a quit");
}

// A press the design must answer, held long enough for the polling peer:
// once it is answered, every key sent before it has been handled. A hook
// that is not yet pumping its queue can lose a press, so a few are tried.
int SyncPress(Helper &h, WORD vk, const char *when)
{
    for (int tries = 0; tries < 5; ++tries) {
        double t0 = NowUs();
        KeysDown(kCtrl, vk);
        SleepUntil(t0 + kHoldUs);
        KeysUp(kCtrl, vk);
        std::string line = h.ReadLine(2000);
        if (line == "786\r\n")
            return tries;
        if (!line.empty())
            Fail("\"%s\" for the press %s", caller::Escaped(line).c_str(), when);
    }
    Fail("no answer to the press %s", when);
}

// ---- CPU and memory of another process

double Ms(const FILETIME &f) { return (double)(((ULONGLONG)f.dwHighDateTime << 32) | f.dwLowDateTime) / 1e4; }

bool gProcessTimesWork = true;

double ProcessCpuMs(HANDLE process)
{
    FILETIME c, e, k, u;
    return GetProcessTimes(process, &c, &e, &k, &u) ? Ms(k) + Ms(u) : NAN;
}

// The user+kernel time of a process. Where GetProcessTimes cannot be trusted
// for another process, the sum over its threads (ours are single-threaded).
double CpuMs(HANDLE process)
{
    if (gProcessTimesWork)
        return ProcessCpuMs(process);
    DWORD pid = GetProcessId(process);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return NAN;
    double sum = 0;
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID != pid)
            continue;
        HANDLE t = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, te.th32ThreadID);
        FILETIME c, e, k, u;
        if (t && GetThreadTimes(t, &c, &e, &k, &u))
            sum += Ms(k) + Ms(u);
        if (t)
            CloseHandle(t);
    }
    CloseHandle(snap);
    return sum;
}

// Wine answers GetProcessTimes on another process with the caller's own
// times: seen when a child that ended at once reports our busy 200 ms.
void CheckProcessTimes()
{
    double until = NowUs() + 200000;
    while (NowUs() < until) {
    }
    Helper h;
    if (!h.Start(caller::Quoted(caller::BesideUs("bench_empty.exe"))) || h.ReadLine() != "0\r\n")
        Fail("the empty exe did not start");
    DWORD code;
    h.WaitExit(code);
    gProcessTimesWork = ProcessCpuMs(h.process()) != ProcessCpuMs(GetCurrentProcess());
}

struct Memory {
    double peakWorkingSetKb = NAN, privateKb = NAN;
};

Memory MemoryOf(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX m = {};
    m.cb = sizeof m;
    Memory r;
    if (GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS *)&m, sizeof m)) {
        r.peakWorkingSetKb = m.PeakWorkingSetSize / 1024.0;
        // Both are the commit charge by the documentation; Wine leaves PrivateUsage at 0.
        r.privateKb = (m.PrivateUsage ? m.PrivateUsage : m.PagefileUsage) / 1024.0;
    }
    return r;
}

// ---- press latency

struct Latency {
    std::vector<double> us;
    int missed = 0, extra = 0, wrong = 0;
    double p50 = NAN, p99 = NAN;
    double Missed() const { return (double)missed / Presses(); }
};

double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)ceil(q * v.size());
    return v[i ? i - 1 : 0];
}

void Summarize(Latency &l)
{
    l.p50 = Percentile(l.us, 0.50);
    l.p99 = Percentile(l.us, 0.99);
}

// Waits up to timeoutMs for the answer to a press; true if one came.
using Wait = std::function<bool(DWORD)>;

Wait LineOf(Helper &h, Latency &l)
{
    return [&h, &l](DWORD timeoutMs) {
        std::string line = h.ReadLine(timeoutMs);
        if (line.empty())
            return false;
        if (line != "786\r\n")
            ++l.wrong;
        return true;
    };
}

// Presses Ctrl+vk at a steady pace, each held for kHoldUs, and times press
// to answer. An answer that has not come by shortly before the next press is
// a miss; one that comes after that, or a second one, is an extra.
void TimePresses(WORD vk, Latency &l, const Wait &wait, const std::function<void()> &between = nullptr)
{
    double start = NowUs() + 100000;
    for (int i = 0; i < Presses(); ++i) {
        double slot = start + i * kPaceUs;
        SleepUntil(slot);
        while (wait(0))
            ++l.extra;
        double t0 = NowUs();
        if (!KeysDown(kCtrl, vk))
            Fail("SendInput refused the press");
        bool got = wait((DWORD)(kHoldUs / 1000));
        if (got)
            l.us.push_back(NowUs() - t0);
        SleepUntil(t0 + kHoldUs);
        KeysUp(kCtrl, vk);
        if (!got) {
            double left = slot + kPaceUs - 15000 - NowUs();
            got = wait(left > 0 ? (DWORD)(left / 1000) : 0);
            if (got)
                l.us.push_back(NowUs() - t0);
            else
                ++l.missed;
        }
        if (between)
            between();
        Progress(i + 1, Presses());
    }
    Summarize(l);
}

// ---- idle and typing

struct Cost {
    double idleMs = NAN, typingMs = NAN;
    // The same span by GetProcessTimes on the design, and on ourselves.
    double typingByProcessTimesMs = NAN, benchTypingMs = NAN;
    int retries = 0;
    std::string tail;  // what the design wrote after its presses (the counted copy's counts)
};

void TypeOtherKeys(int n)
{
    double start = NowUs();
    for (int i = 0; i < n; ++i) {
        SleepUntil(start + i * kTypePaceUs);
        if (!caller::Press({}, kTypedKeys[i % (sizeof kTypedKeys - 1)]))
            Fail("SendInput refused a keystroke");
        Progress(i + 1, n);
    }
}

// CPU of one design alone: over kIdleMs of nothing (if idle), then over
// `typed` keystrokes of other keys. A press before each part makes sure
// the design is in its loop and has handled everything sent before.
Cost MeasureCost(const char *exe, WORD vk, bool idle, int typed)
{
    Cost c;
    Helper h;
    StartOrFail(h, Command(exe, vk));
    c.retries += SyncPress(h, vk, "after the start");
    if (idle) {
        double c0 = CpuMs(h.process());
        Sleep(IdleMs());
        c.idleMs = CpuMs(h.process()) - c0;
    }
    double c1 = CpuMs(h.process()), p1 = ProcessCpuMs(h.process()), b1 = ProcessCpuMs(GetCurrentProcess());
    TypeOtherKeys(typed);
    c.retries += SyncPress(h, vk, "after the typing");
    c.typingMs = CpuMs(h.process()) - c1;
    c.typingByProcessTimesMs = ProcessCpuMs(h.process()) - p1;
    c.benchTypingMs = ProcessCpuMs(GetCurrentProcess()) - b1;
    h.PostQuit(0);
    c.tail = h.ReadToEnd();
    DWORD code;
    if (!h.WaitExit(code))
        Fail("did not end on a quit");
    return c;
}

// ---- start-up

double TimeStart(const std::string &command, bool quit)
{
    Helper h;
    double t0 = NowUs();
    if (!h.Start(command))
        Fail("could not start %s", command.c_str());
    std::string line = h.ReadLine();
    double t = NowUs() - t0;
    if (line != "0\r\n")
        Fail("%s wrote \"%s\"", command.c_str(), caller::Escaped(line).c_str());
    if (quit)
        h.PostQuit(0);
    h.ReadToEnd();
    DWORD code;
    if (!h.WaitExit(code))
        Fail("%s did not end", command.c_str());
    return t;
}

double FileKb(const char *exe)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(caller::BesideUs(exe).c_str(), GetFileExInfoStandard, &a))
        Fail("no %s", exe);
    return a.nFileSizeLow / 1024.0;
}

// "Wine 8.0" under Wine, else "Windows".
std::string Platform()
{
    typedef const char *(CDECL * Version)(void);
    Version v = (Version)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    return v ? std::string("Wine ") + v() : "Windows";
}

// ---- output

std::string Fmt(const char *fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

std::string Num(double v, int digits = 2) { return isnan(v) ? "null" : Fmt("%.*f", digits, v); }

bool WriteFileText(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fwrite(text.data(), 1, text.size(), f);
    return fclose(f) == 0;
}

// "fetched 0x0100 1234\n..." from the counted copy, as "0x0100×1234, ..." per kind.
std::string Counts(const std::string &tail, const char *kind)
{
    std::string out;
    size_t pos = 0;
    while (pos < tail.size()) {
        size_t end = tail.find('\n', pos);
        std::string line = tail.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? tail.size() : end + 1;
        char k[16];
        unsigned msg, n;
        if (sscanf(line.c_str(), "%15s %x %u", k, &msg, &n) == 3 && strcmp(k, kind) == 0)
            out += Fmt("%s0x%04x: %u", out.empty() ? "" : ", ", msg, n);
    }
    return out.empty() ? "none" : out;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string outDir = ".", machine;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0)
            gScale = 10;
        else if (positional++ == 0)
            outDir = argv[i];
        else
            machine = argv[i];
    }
    if (machine.empty()) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        machine = Fmt("%lu logical processors", si.dwNumberOfProcessors);
    }
    SYSTEMTIME now;
    GetSystemTime(&now);
    std::string date = Fmt("%04u-%02u-%02u %02u:%02u UTC", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    double benchStart = NowUs();

    Phase("checking GetProcessTimes");
    CheckProcessTimes();
    Progress(1, 1);

    // The floor, and the pipe floor in the second half of each of its slots.
    Phase("floor + pipe floor presses");
    Latency floor, pipe;
    int floorQueuedAtReturn = 0;
    {
        HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        if (!hwnd || !RegisterHotKey(hwnd, 1, MOD_CONTROL, kFloorKey))
            Fail("could not register the floor's hotkey (error %lu)", GetLastError());
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        HANDLE rd, wr;
        if (!CreatePipe(&rd, &wr, &sa, 0))
            Fail("no pipe");
        SetHandleInformation(wr, HANDLE_FLAG_INHERIT, 0);
        Helper child;
        caller::StartOptions opt;
        opt.stdInput = rd;
        if (!child.Start(caller::Quoted(caller::BesideUs("bench_pipe_floor.exe")), opt))
            Fail("could not start the pipe floor");
        CloseHandle(rd);
        auto roundTrip = [&] {
            DWORD n;
            double t0 = NowUs();
            std::string line;
            if (WriteFile(wr, "x", 1, &n, nullptr) && n == 1)
                line = child.ReadLine();
            if (line == "786\r\n")
                pipe.us.push_back(NowUs() - t0);
            else
                ++pipe.missed;
        };
        TimePresses(kFloorKey, floor, [&](DWORD ms) {
            MSG m;
            // Whether the hotkey message was queued by the time SendInput returned.
            if (ms && PeekMessageA(&m, nullptr, WM_HOTKEY, WM_HOTKEY, PM_NOREMOVE))
                ++floorQueuedAtReturn;
            return caller::WaitThreadMessage(WM_HOTKEY, m, ms);
        }, roundTrip);
        Summarize(pipe);
        CloseHandle(wr);
        DWORD code;
        child.WaitExit(code);
        UnregisterHotKey(hwnd, 1);
        DestroyWindow(hwnd);
    }

    struct Design {
        const char *name, *exe, *phase;
        WORD key;
        Latency press;
        Memory memory;
    };
    Design designs[3] = {
        {"helper", "main2.exe", "helper presses", kHelperKey, {}, {}},
        {"hook", "bench_hook_peer.exe", "hook peer presses", kHookKey, {}, {}},
        {"poll", "bench_poll_peer.exe", "polling peer presses", kPollKey, {}, {}},
    };
    for (Design &d : designs) {
        Phase(d.phase);
        Helper h;
        StartOrFail(h, Command(d.exe, d.key));
        TimePresses(d.key, d.press, LineOf(h, d.press));
        d.memory = MemoryOf(h.process());
        QuitOrFail(h);
    }
    Design &helper = designs[0], &hook = designs[1], &poll = designs[2];

    // Start-up, in turns so that drift hits all alike.
    Phase("start-up, helper and empty exes");
    std::vector<double> startHelper, startEmpty, startWindow;
    for (int i = 0; i < Starts(); ++i) {
        for (int k = 0; k < 3; ++k) {
            switch ((i + k) % 3) {
            case 0: startEmpty.push_back(TimeStart(caller::Quoted(caller::BesideUs("bench_empty.exe")), false)); break;
            case 1: startWindow.push_back(TimeStart(caller::Quoted(caller::BesideUs("bench_empty_window.exe")), false)); break;
            default: startHelper.push_back(TimeStart(Command("main2.exe", kStartKey), true));
            }
        }
        Progress(i + 1, Starts());
    }
    double startHelperMed = Percentile(startHelper, 0.5), startEmptyMed = Percentile(startEmpty, 0.5);
    double startWindowMed = Percentile(startWindow, 0.5);

    Phase("helper idle, then typing");
    Cost helperCost = MeasureCost("main2.exe", kIdleHelperKey, true, Typed());
    Phase("hook peer idle, then typing");
    Cost hookCost = MeasureCost("bench_hook_peer.exe", kIdleHookKey, true, Typed());
    Phase("polling peer idle, then typing");
    Cost pollCost = MeasureCost("bench_poll_peer.exe", kIdlePollKey, true, Typed());
    Phase("counted copy of the helper, typing");
    Cost counted = MeasureCost("bench_main2_counted.exe", kCountedKey, false, CountedTyped());

    double helperKb = FileKb("main2.exe"), emptyKb = FileKb("bench_empty.exe");
    double hookKb = FileKb("bench_hook_peer.exe"), pollKb = FileKb("bench_poll_peer.exe");

    // ---- figures
    double press50 = helper.press.p50 / floor.p50, press99 = helper.press.p99 / floor.p99;
    double pipe50 = pipe.p50 / floor.p50;
    double hook50 = hook.press.p50 / floor.p50, poll50 = poll.press.p50 / floor.p50;
    double poll99 = poll.press.p99 / floor.p99;
    double vsHook = helper.press.p50 / hook.press.p50, vsPoll = helper.press.p99 / poll.press.p99;
    double limitUs = floor.p50 + pipe.p50 / 2, ofLimit = helper.press.p50 / limitUs;
    double startup = startHelperMed / startEmptyMed;
    double typingVsHook = helperCost.typingMs / hookCost.typingMs;
    double size = helperKb / emptyKb;
    double minutes = (NowUs() - benchStart) / 60e6;
    const char *cpuSource = gProcessTimesWork
                                ? "GetProcessTimes"
                                : "GetThreadTimes summed over its threads (GetProcessTimes on another process "
                                  "answered with the caller's own times)";

    std::string json = "{\n";
    json += Fmt("  \"machine\": \"%s\",\n  \"date\": \"%s\",\n", machine.c_str(), date.c_str());
    json += Fmt("  \"platform\": \"%s\",\n", Platform().c_str());
    json += Fmt("  \"quick\": %s,\n", gScale > 1 ? "true" : "false");
    json += "  \"press_p50_vs_floor\": " + Num(press50) + ",\n";
    json += "  \"press_p99_vs_floor\": " + Num(press99) + ",\n";
    json += "  \"pipe_p50_vs_floor\": " + Num(pipe50) + ",\n";
    json += "  \"hook_p50_vs_floor\": " + Num(hook50) + ",\n";
    json += "  \"poll_p50_vs_floor\": " + Num(poll50) + ",\n";
    json += "  \"poll_p99_vs_floor\": " + Num(poll99) + ",\n";
    json += "  \"press_p50_vs_hook\": " + Num(vsHook, 3) + ",\n";
    json += "  \"press_p99_vs_poll\": " + Num(vsPoll, 3) + ",\n";
    json += "  \"press_p50_vs_limit\": " + Num(ofLimit, 3) + ",\n";
    json += "  \"helper_missed\": " + Num(helper.press.Missed(), 4) + ",\n";
    json += "  \"hook_missed\": " + Num(hook.press.Missed(), 4) + ",\n";
    json += "  \"poll_missed\": " + Num(poll.press.Missed(), 4) + ",\n";
    json += "  \"startup_vs_empty\": " + Num(startup, 3) + ",\n";
    json += "  \"idle_cpu_ms\": {\"helper\": " + Num(helperCost.idleMs, 1) + ", \"hook\": " + Num(hookCost.idleMs, 1) +
            ", \"poll\": " + Num(pollCost.idleMs, 1) + "},\n";
    json += "  \"typing_cpu_ms\": {\"helper\": " + Num(helperCost.typingMs, 1) + ", \"hook\": " +
            Num(hookCost.typingMs, 1) + ", \"poll\": " + Num(pollCost.typingMs, 1) + "},\n";
    json += "  \"typing_cpu_vs_hook\": " + Num(typingVsHook, 3) + ",\n";
    json += "  \"memory_kb\": {";
    for (const Design &d : designs)
        json += Fmt("%s\"%s\": {\"peak_working_set\": %s, \"private\": %s}", &d == designs ? "" : ", ", d.name,
                    Num(d.memory.peakWorkingSetKb, 0).c_str(), Num(d.memory.privateKb, 0).c_str());
    json += "},\n";
    json += "  \"size_vs_empty\": " + Num(size, 3) + ",\n";
    json += "  \"absolute\": {\n";
    json += Fmt("    \"p50_us\": {\"floor\": %s, \"pipe\": %s, \"helper\": %s, \"hook\": %s, \"poll\": %s},\n",
                Num(floor.p50, 0).c_str(), Num(pipe.p50, 0).c_str(), Num(helper.press.p50, 0).c_str(),
                Num(hook.press.p50, 0).c_str(), Num(poll.press.p50, 0).c_str());
    json += Fmt("    \"p99_us\": {\"floor\": %s, \"pipe\": %s, \"helper\": %s, \"hook\": %s, \"poll\": %s},\n",
                Num(floor.p99, 0).c_str(), Num(pipe.p99, 0).c_str(), Num(helper.press.p99, 0).c_str(),
                Num(hook.press.p99, 0).c_str(), Num(poll.press.p99, 0).c_str());
    json += Fmt("    \"startup_median_ms\": {\"helper\": %s, \"empty\": %s, \"empty_window\": %s},\n",
                Num(startHelperMed / 1000).c_str(), Num(startEmptyMed / 1000).c_str(), Num(startWindowMed / 1000).c_str());
    json += Fmt("    \"floor_queued_at_return\": %s,\n", Num(floorQueuedAtReturn / (double)Presses(), 3).c_str());
    json += Fmt("    \"typing_cpu_ms_by_GetProcessTimes\": {\"helper\": %s, \"hook\": %s, \"poll\": %s},\n",
                Num(helperCost.typingByProcessTimesMs, 1).c_str(), Num(hookCost.typingByProcessTimesMs, 1).c_str(),
                Num(pollCost.typingByProcessTimesMs, 1).c_str());
    json += Fmt("    \"bench_own_typing_cpu_ms\": {\"helper\": %s, \"hook\": %s, \"poll\": %s},\n",
                Num(helperCost.benchTypingMs, 1).c_str(), Num(hookCost.benchTypingMs, 1).c_str(),
                Num(pollCost.benchTypingMs, 1).c_str());
    json += Fmt("    \"sync_press_retries\": {\"helper\": %d, \"hook\": %d, \"poll\": %d},\n", helperCost.retries,
                hookCost.retries, pollCost.retries);
    json += Fmt("    \"exe_kb\": {\"helper\": %s, \"empty\": %s, \"hook\": %s, \"poll\": %s},\n", Num(helperKb, 1).c_str(),
                Num(emptyKb, 1).c_str(), Num(hookKb, 1).c_str(), Num(pollKb, 1).c_str());
    json += Fmt("    \"counted_typing\": {\"keystrokes\": %d, \"cpu_ms\": %s, \"fetched\": \"%s\", \"sent\": \"%s\"}\n",
                CountedTyped(), Num(counted.typingMs, 1).c_str(), Counts(counted.tail, "fetched").c_str(),
                Counts(counted.tail, "sent").c_str());
    json += "  },\n";
    json += Fmt("  \"cpu_source\": \"%s\",\n", cpuSource);
    json += Fmt("  \"run_minutes\": %s\n}\n", Num(minutes, 1).c_str());

    auto met = [](bool ok) { return ok ? "yes" : "**no**"; };
    std::string md;
    md += "# Benchmarks: the helper side by side\n\n";
    md += Fmt("Machine: %s  \nPlatform: %s  \nDate: %s  \nRun: %s minutes%s\n\n", machine.c_str(), Platform().c_str(),
              date.c_str(), Num(minutes, 1).c_str(),
              gScale > 1 ? " (--quick: a tenth of everything, not for keeping)" : "");
    md += Fmt("Presses: %d of Ctrl+key per design, one every %.0f ms, each held %.0f ms; the pipe floor's round trips "
              "run in the floor's slots. Start-up: median of %d starts each, in turns. CPU: %s, in clock ticks of "
              "the platform; idle over %lu s, typing over %d keystrokes of other keys at %.0f a second, each design "
              "running alone.\n\n",
              Presses(), kPaceUs / 1000, kHoldUs / 1000, Starts(), cpuSource, IdleMs() / 1000, Typed(),
              1e6 / kTypePaceUs);
    md += "| figure | value | goal | met | notes |\n|---|---|---|---|---|\n";
    md += Fmt("| press_p50_vs_floor | %s | | | helper p50 %s µs, floor %s µs |\n", Num(press50).c_str(),
              Num(helper.press.p50, 0).c_str(), Num(floor.p50, 0).c_str());
    md += Fmt("| press_p99_vs_floor | %s | | | helper p99 %s µs, floor %s µs |\n", Num(press99).c_str(),
              Num(helper.press.p99, 0).c_str(), Num(floor.p99, 0).c_str());
    md += Fmt("| pipe_p50_vs_floor | %s | | | pipe round trip p50 %s µs, p99 %s µs |\n", Num(pipe50).c_str(),
              Num(pipe.p50, 0).c_str(), Num(pipe.p99, 0).c_str());
    md += Fmt("| hook_p50_vs_floor | %s | | | hook peer p50 %s µs |\n", Num(hook50).c_str(), Num(hook.press.p50, 0).c_str());
    md += Fmt("| poll_p50_vs_floor | %s | | | polling peer p50 %s µs |\n", Num(poll50).c_str(),
              Num(poll.press.p50, 0).c_str());
    md += Fmt("| poll_p99_vs_floor | %s | | | polling peer p99 %s µs |\n", Num(poll99).c_str(),
              Num(poll.press.p99, 0).c_str());
    md += Fmt("| press_p50_vs_hook | %s | ≤ 1.0 | %s | |\n", Num(vsHook, 3).c_str(), met(vsHook <= 1.0));
    md += Fmt("| press_p99_vs_poll | %s | ≤ 0.33 | %s | |\n", Num(vsPoll, 3).c_str(), met(vsPoll <= 0.33));
    std::string limitNote = Fmt("helper p50 is %.0f%% of floor p50 + half the pipe round trip (%s µs).", ofLimit * 100,
                                Num(limitUs, 0).c_str());
    double queued = floorQueuedAtReturn / (double)Presses();
    if (ofLimit > 1.0 && queued > 0.5)
        limitNote += Fmt(" Missed: for %.0f%% of the floor's presses WM_HOTKEY was already in its queue when SendInput "
                         "returned (the platform posts the hotkey inside SendInput's own call), so the floor pays no "
                         "wake-up at all; the helper pays two, its own thread's and then the caller's on the line, "
                         "where half a round trip holds one. Against floor + a whole round trip (%s µs) the helper "
                         "p50 is %.0f%%.",
                         queued * 100, Num(floor.p50 + pipe.p50, 0).c_str(), helper.press.p50 / (floor.p50 + pipe.p50) * 100);
    else if (ofLimit > 1.0)
        limitNote += Fmt(" Missed; the floor found WM_HOTKEY queued at SendInput's return for %.0f%% of its presses.",
                         queued * 100);
    md += Fmt("| press_p50_vs_limit | %s | ≤ 1.0 | %s | %s |\n", Num(ofLimit, 3).c_str(), met(ofLimit <= 1.0),
              limitNote.c_str());
    md += Fmt("| helper_missed | %s | 0 | %s | %d late or extra answers |\n", Num(helper.press.Missed(), 4).c_str(),
              met(helper.press.missed == 0), helper.press.extra);
    md += Fmt("| hook_missed | %s | | | %d late or extra answers |\n", Num(hook.press.Missed(), 4).c_str(),
              hook.press.extra);
    std::string pollNote = Fmt("%d late or extra answers.", poll.press.extra);
    if (poll.press.missed && Platform() != "Windows")
        pollNote += Fmt(" A poll every 20 ms should see every %.0f ms hold; under Wine GetAsyncKeyState, in a thread "
                        "that gets no keyboard input of its own, answers \"up\" from a per-thread copy of the key "
                        "state kept for up to 50 ms, so the peer looks at fresh state less often than it polls (its "
                        "p50 of %s ms says the same).",
                        kHoldUs / 1000, Num(poll.press.p50 / 1000, 1).c_str());
    md += Fmt("| poll_missed | %s | | | %s |\n", Num(poll.press.Missed(), 4).c_str(), pollNote.c_str());
    std::string startNote = Fmt("medians: helper %s ms, empty %s ms, empty with the helper's hidden window %s ms.",
                                Num(startHelperMed / 1000).c_str(), Num(startEmptyMed / 1000).c_str(),
                                Num(startWindowMed / 1000).c_str());
    if (startup > 1.2) {
        double windowShare = (startWindowMed - startEmptyMed) / (startHelperMed - startEmptyMed);
        startNote += Fmt(" Missed: the empty exe with the same hidden window and no hotkey takes %.2f× the empty exe, "
                         "%s of the helper's extra start-up: it is loading user32 and the display driver and making a "
                         "window%s, which an exe without a window never does; the helper takes %.2f× that.",
                         startWindowMed / startEmptyMed,
                         windowShare >= 1 ? "all" : Fmt("%.0f%%", windowShare * 100).c_str(),
                         Platform() != "Windows" ? " (under Wine: winex11 and a connection to the X server)" : "",
                         startHelperMed / startWindowMed);
    }
    md += Fmt("| startup_vs_empty | %s | ≤ 1.2 | %s | %s |\n", Num(startup, 3).c_str(), met(startup <= 1.2),
              startNote.c_str());
    md += Fmt("| idle_cpu_ms | helper %s, hook %s, poll %s | helper 0 | %s | the polling peer wakes 50 times a second |\n", Num(helperCost.idleMs, 1).c_str(),
              Num(hookCost.idleMs, 1).c_str(), Num(pollCost.idleMs, 1).c_str(), met(helperCost.idleMs == 0));
    std::string typingNote = Fmt(
        "counted copy of the helper: %s ms over %d keystrokes; messages it fetched: %s (the presses that bracket the "
        "typing); sent to it: %s.",
        Num(counted.typingMs, 1).c_str(), CountedTyped(), Counts(counted.tail, "fetched").c_str(),
        Counts(counted.tail, "sent").c_str());
    if (Counts(counted.tail, "fetched") == "0x0312: 2" && Counts(counted.tail, "sent") == "none")
        typingNote += " Nothing but the hotkey reaches the helper's thread while other keys are typed.";
    typingNote += Fmt(" GetProcessTimes on each design over the same span read helper %s, hook %s, poll %s ms, and "
                      "the bench itself used %s, %s, %s ms",
                      Num(helperCost.typingByProcessTimesMs, 1).c_str(), Num(hookCost.typingByProcessTimesMs, 1).c_str(),
                      Num(pollCost.typingByProcessTimesMs, 1).c_str(), Num(helperCost.benchTypingMs, 1).c_str(),
                      Num(hookCost.benchTypingMs, 1).c_str(), Num(pollCost.benchTypingMs, 1).c_str());
    typingNote += gProcessTimesWork ? "." : ": on this platform it reports the caller's own CPU, not the design's.";
    md += Fmt("| typing_cpu_ms | helper %s, hook %s, poll %s | | | %s |\n", Num(helperCost.typingMs, 1).c_str(),
              Num(hookCost.typingMs, 1).c_str(), Num(pollCost.typingMs, 1).c_str(), typingNote.c_str());
    md += Fmt("| typing_cpu_vs_hook | %s | ≤ 0.1 | %s | |\n", Num(typingVsHook, 3).c_str(), met(typingVsHook <= 0.1));
    md += "| memory_kb | ";
    for (const Design &d : designs)
        md += Fmt("%s%s %s peak WS / %s private", &d == designs ? "" : "; ", d.name, Num(d.memory.peakWorkingSetKb, 0).c_str(),
                  Num(d.memory.privateKb, 0).c_str());
    md += " | | | after the presses above; the helper alone of the three makes a window, and so loads user32's "
          "window side and the display driver |\n";
    md += Fmt("| size_vs_empty | %s | ≤ 1.3 | %s | helper %s KiB, empty %s KiB (hook peer %s, polling peer %s) |\n",
              Num(size, 3).c_str(), met(size <= 1.3), Num(helperKb, 1).c_str(), Num(emptyKb, 1).c_str(),
              Num(hookKb, 1).c_str(), Num(pollKb, 1).c_str());

    std::string base = outDir + "/results";
    if (!WriteFileText(base + ".json", json) || !WriteFileText(base + ".md", md))
        Fail("could not write %s.md / .json", base.c_str());
    fprintf(stderr, "wrote %s.md and %s.json in %.1f minutes\n", base.c_str(), base.c_str(), minutes);
    return 0;
}
