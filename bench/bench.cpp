// Measures the helper side by side with the floor, two peer designs and a
// Node.js app on the npm package, in one run, and writes results.md,
// results.json and latency.csv (the per-press samples that latency.gp draws).
// Absolute times drift from run to run on a shared machine; the figures that
// matter are ratios to a reference measured in the same run, built and
// started the same way.
//   bench.exe OUTPUT_DIR [MACHINE] [--quick] [--node=NODE_EXE --node-peer=NODE_PEER_JS]
// --quick runs a tenth of everything, to try the bench out; its figures are
// not the ones to keep. A phase that goes wrong ends alone: its figures are
// left missing, the run goes on and says what happened.
#include "caller.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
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
// A synchronising press is held until it is answered; a design that has not
// answered it by then is taken to answer nothing.
constexpr DWORD kSyncHoldMs = 2000, kSyncDeadlineMs = 30000;
// node.exe starts slowly on a cold machine.
constexpr DWORD kNodeStartMs = 60000;

// A key per use, none of them the tests' or the demo's, so that a process
// left over from one part cannot answer another.
constexpr WORD kFloorKey = 'K', kHelperKey = 'L', kHookKey = 'M', kPollKey = 'N', kStartKey = 'P';
constexpr WORD kIdleHelperKey = 'Q', kIdleHookKey = 'R', kIdlePollKey = 'S', kCountedKey = 'J', kNodeKey = 'O';

const std::vector<WORD> kCtrl = {VK_CONTROL};

std::string Fmt(const char *fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// ---- progress, and a phase that goes wrong

struct PhaseFailed {
    std::string why;
};

int gPhase, gPhases;
const char *gWhat = "";

void Progress(int done, int total)
{
    if (done * 50LL / total == (done - 1) * 50LL / total && done != total)
        return;
    fprintf(stderr, "\r[%d/%d] %-36s %6d/%d", gPhase, gPhases, gWhat, done, total);
    if (done == total)
        fputc('\n', stderr);
    fflush(stderr);
}

// Ends the phase that is running, not the run.
[[noreturn]] void Fail(const char *fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    throw PhaseFailed{buf};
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

std::string Exe(const char *exe) { return caller::Quoted(caller::BesideUs(exe)); }
std::string Command(const char *exe, WORD vk) { return Exe(exe) + " " + std::to_string(vk); }

void StartOrFail(Helper &h, const std::string &command, DWORD statusMs = caller::kDeadlineMs,
                 const caller::StartOptions &options = {})
{
    if (!h.Start(command, options))
        Fail("could not start %s (error %lu)", command.c_str(), GetLastError());
    std::string status = h.ReadLine(statusMs);
    DWORD code;
    if (status.empty() && h.WaitExit(code, 1000))
        Fail("%s ended with status %lu before its status line", command.c_str(), code);
    if (status != "0\r\n")
        Fail("%s wrote \"%s\" for its status", command.c_str(), caller::Escaped(status).c_str());
}

void QuitOrFail(Helper &h)
{
    DWORD code;
    if (!h.PostQuit(0) || (h.ReadToEnd(), !h.WaitExit(code)))
        Fail("did not end on a quit");
}

// An answer to a press: "786" CR LF, or from the Node.js peer "786 T" CR LF
// with T the time of its 'press' callback in microseconds of the same clock.
bool IsAnswer(const std::string &line, double *stamp = nullptr)
{
    if (line.compare(0, 3, "786") != 0 || line.size() < 5 || line.compare(line.size() - 2, 2, "\r\n") != 0)
        return false;
    if (line.size() == 5)
        return true;
    char *end;
    double t = strtod(line.c_str() + 4, &end);
    if (line[3] != ' ' || end != line.c_str() + line.size() - 2)
        return false;
    if (stamp)
        *stamp = t;
    return true;
}

// How a design was brought to a known point: the longest wait for an answer
// to a synchronising press, and how many presses beyond one each needed.
struct Sync {
    double longestMs = NAN;
    int extraPresses = 0;
};

// A press the design must answer: once it is answered, the design is in its
// loop and has handled every key sent before. The keys stay down until the
// answer comes, so that a design that only looks now and then still sees
// them; a hook that was not yet pumping its queue can lose the key going
// down, so every kSyncHoldMs they are let go and pressed again.
void SyncPress(Helper &h, WORD vk, const char *when, Sync &s)
{
    double t0 = NowUs();
    for (int press = 0;; ++press) {
        double left = t0 / 1000 + kSyncDeadlineMs - NowUs() / 1000;
        if (left <= 0)
            Fail("no answer to the press %s within %lu s, held down %d times for %lu s", when, kSyncDeadlineMs / 1000,
                 press, kSyncHoldMs / 1000);
        if (!KeysDown(kCtrl, vk))
            Fail("SendInput refused the press");
        std::string line = h.ReadLine((DWORD)std::min<double>(kSyncHoldMs, left));
        KeysUp(kCtrl, vk);
        if (IsAnswer(line)) {
            double ms = (NowUs() - t0) / 1000;
            s.longestMs = isnan(s.longestMs) ? ms : std::max(s.longestMs, ms);
            s.extraPresses += press;
            return;
        }
        if (!line.empty())
            Fail("\"%s\" for the press %s", caller::Escaped(line).c_str(), when);
        if (h.AtEnd())
            Fail("the design ended before it answered the press %s", when);
    }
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

double Percentile(std::vector<double> v, double q)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return isnan(x); }), v.end());
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)ceil(q * v.size());
    return v[i ? i - 1 : 0];
}

double Median(const std::vector<double> &v) { return Percentile(v, 0.5); }

struct Latency {
    std::vector<double> us;         // one per press, NaN when it was missed; empty when never measured
    std::vector<double> toStampUs;  // press to the design's own time stamp of its answer, where it gives one
    int extra = 0, wrong = 0;
    double P50() const { return Percentile(us, 0.50); }
    double P99() const { return Percentile(us, 0.99); }
    int Missed() const
    {
        return (int)std::count_if(us.begin(), us.end(), [](double x) { return isnan(x); });
    }
    double MissedShare() const { return us.empty() ? NAN : (double)Missed() / us.size(); }
};

// Waits up to timeoutMs for the answer to a press; true if one came. `stamp`
// gets the design's own time stamp of its answer, if it gives one.
using Wait = std::function<bool(DWORD timeoutMs, double &stamp)>;

// The design's next line.
Wait LineOf(Helper &h, Latency &l)
{
    return [&h, &l](DWORD timeoutMs, double &stamp) {
        std::string line = h.ReadLine(timeoutMs);
        if (line.empty())
            return false;
        if (!IsAnswer(line, &stamp))
            ++l.wrong;
        return true;
    };
}

// Presses Ctrl+vk at a steady pace, each held for kHoldUs, and times press
// to answer. An answer that has not come by shortly before the next press is
// a miss; one that comes after that, or a second one, is an extra.
void TimePresses(WORD vk, Latency &l, const Wait &wait, const std::function<void()> &between = nullptr)
{
    std::vector<double> us, toStamp;
    double start = NowUs() + 100000;
    for (int i = 0; i < Presses(); ++i) {
        double slot = start + i * kPaceUs;
        SleepUntil(slot);
        double stamp = NAN;
        while (wait(0, stamp))
            ++l.extra;
        stamp = NAN;
        double t0 = NowUs();
        if (!KeysDown(kCtrl, vk))
            Fail("SendInput refused the press");
        bool got = wait((DWORD)(kHoldUs / 1000), stamp);
        double t = NowUs() - t0;
        SleepUntil(t0 + kHoldUs);
        KeysUp(kCtrl, vk);
        if (!got) {
            double left = slot + kPaceUs - 15000 - NowUs();
            got = wait(left > 0 ? (DWORD)(left / 1000) : 0, stamp);
            t = NowUs() - t0;
        }
        us.push_back(got ? t : NAN);
        toStamp.push_back(got ? stamp - t0 : NAN);
        if (between)
            between();
        Progress(i + 1, Presses());
    }
    l.us = us;
    l.toStampUs = toStamp;
}

// ---- everything the phases measure

struct Cost {
    double idleMs = NAN, typingMs = NAN;
    // The same span by GetProcessTimes on the design, and on ourselves.
    double typingByProcessTimesMs = NAN, benchTypingMs = NAN;
    Sync sync;
    std::string tail;  // what the design wrote after its presses (the counted copy's counts)
};

struct Design {
    const char *key, *exe;
    WORD vk;
    Latency press;
    Memory memory;
    Sync sync;
};

struct Options {
    std::string outDir = ".", machine, node, nodePeer;
};

struct Results {
    Options options;
    std::string date;
    double startUs = NowUs();
    Latency floor, pipe;
    int floorQueuedAtReturn = 0;
    Design helper{"helper", "main2.exe", kHelperKey, {}, {}, {}};
    Design hook{"hook", "bench_hook_peer.exe", kHookKey, {}, {}, {}};
    Design poll{"poll", "bench_poll_peer.exe", kPollKey, {}, {}, {}};
    Design node{"node", nullptr, kNodeKey, {}, {}, {}};
    std::vector<double> startHelper, startEmpty, startWindow;
    Cost helperCost, hookCost, pollCost, counted;
    double helperKb = NAN, emptyKb = NAN, hookKb = NAN, pollKb = NAN;
    std::vector<std::string> problems;
};

// ---- the phases, in the order they run

// Wine answers GetProcessTimes on another process with the caller's own
// times: seen when a child that ended at once reports our busy 200 ms.
void CheckProcessTimes(Results &)
{
    double until = NowUs() + 200000;
    while (NowUs() < until) {
    }
    Helper h;
    if (!h.Start(Exe("bench_empty.exe")) || h.ReadLine() != "0\r\n")
        Fail("the empty exe did not start");
    DWORD code;
    h.WaitExit(code);
    gProcessTimesWork = ProcessCpuMs(h.process()) != ProcessCpuMs(GetCurrentProcess());
    Progress(1, 1);
}

// A child's standard input: a pipe we write to, and close to tell it to end.
struct InputPipe {
    HANDLE rd = nullptr, wr = nullptr;
    InputPipe()
    {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        if (!CreatePipe(&rd, &wr, &sa, 0))
            Fail("no pipe");
        SetHandleInformation(wr, HANDLE_FLAG_INHERIT, 0);
    }
    ~InputPipe()
    {
        CloseReader();
        CloseWriter();
    }
    caller::StartOptions Options() const
    {
        caller::StartOptions opt;
        opt.stdInput = rd;
        return opt;
    }
    // Once the child has it: only the child may hold the read end.
    void CloseReader()
    {
        if (rd)
            CloseHandle(rd);
        rd = nullptr;
    }
    void CloseWriter()
    {
        if (wr)
            CloseHandle(wr);
        wr = nullptr;
    }
};

// The floor, a hotkey on our own window, and the pipe floor's round trip in
// the second half of each of its slots.
void FloorPresses(Results &r)
{
    HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd || !RegisterHotKey(hwnd, 1, MOD_CONTROL, kFloorKey))
        Fail("could not register the floor's hotkey (error %lu)", GetLastError());
    struct Cleanup {
        HWND hwnd;
        ~Cleanup()
        {
            UnregisterHotKey(hwnd, 1);
            DestroyWindow(hwnd);
        }
    } cleanup{hwnd};
    InputPipe in;
    Helper child;
    bool started = child.Start(Exe("bench_pipe_floor.exe"), in.Options());
    in.CloseReader();
    if (!started)
        Fail("could not start the pipe floor");
    std::vector<double> pipe;
    auto roundTrip = [&] {
        DWORD n;
        double t0 = NowUs();
        std::string line;
        if (WriteFile(in.wr, "x", 1, &n, nullptr) && n == 1)
            line = child.ReadLine();
        pipe.push_back(line == "786\r\n" ? NowUs() - t0 : NAN);
    };
    TimePresses(
        kFloorKey, r.floor,
        [&](DWORD ms, double &) {
            MSG m;
            // Whether the hotkey message was queued by the time SendInput returned.
            if (ms && PeekMessageA(&m, nullptr, WM_HOTKEY, WM_HOTKEY, PM_NOREMOVE))
                ++r.floorQueuedAtReturn;
            return caller::WaitThreadMessage(WM_HOTKEY, m, ms);
        },
        roundTrip);
    r.pipe.us = pipe;
    in.CloseWriter();
    DWORD code;
    child.WaitExit(code);
}

// One design's presses: started, brought into its loop, timed, ended.
void DesignPresses(Design &d, const std::string &command, DWORD statusMs = caller::kDeadlineMs,
                   const caller::StartOptions &options = {}, const std::function<void(Helper &)> &end = QuitOrFail)
{
    Helper h;
    StartOrFail(h, command, statusMs, options);
    SyncPress(h, d.vk, "after the start", d.sync);
    Latency press;
    TimePresses(d.vk, press, LineOf(h, press));
    d.memory = MemoryOf(h.process());
    end(h);
    d.press = press;
}

void HelperPresses(Results &r) { DesignPresses(r.helper, Command(r.helper.exe, r.helper.vk)); }
void HookPresses(Results &r) { DesignPresses(r.hook, Command(r.hook.exe, r.hook.vk)); }
void PollPresses(Results &r) { DesignPresses(r.poll, Command(r.poll.exe, r.poll.vk)); }

// The Node.js app on the npm package: the real node.exe, with the helper
// beside us. Under Wine node.exe needs a pipe for its output (it cannot write
// to a console it inherits) and to be told to skip its check of the Windows
// version, which is harmless on Windows itself. It has no message loop to
// post a quit to: it lets go of the hotkey and ends when its input closes.
void NodePresses(Results &r)
{
    const Options &o = r.options;
    if (o.node.empty() || o.nodePeer.empty())
        Fail("no node.exe or node_peer.js given (--node=, --node-peer=)");
    if (GetFileAttributesA(o.node.c_str()) == INVALID_FILE_ATTRIBUTES)
        Fail("no %s: scripts/install-deps.sh puts it there", o.node.c_str());
    SetEnvironmentVariableA("NODE_SKIP_PLATFORM_CHECK", "1");
    std::string command = caller::Quoted(o.node) + " " + caller::Quoted(o.nodePeer) + " " +
                          caller::Quoted(caller::HelperPath()) + " " + std::to_string(r.node.vk);
    InputPipe in;
    DesignPresses(r.node, command, kNodeStartMs, in.Options(), [&in](Helper &h) {
        in.CloseReader();
        in.CloseWriter();
        std::string rest = h.ReadToEnd();
        DWORD code;
        if (!h.WaitExit(code))
            Fail("node did not end when its input closed");
        if (code != 0)
            Fail("node ended with status %lu after its presses: \"%s\"", code, caller::Escaped(rest).c_str());
    });
}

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

// Start-up, in turns so that drift hits all alike.
void StartUps(Results &r)
{
    for (int i = 0; i < Starts(); ++i) {
        for (int k = 0; k < 3; ++k) {
            // A row per design.
            // clang-format off
            switch ((i + k) % 3) {
            case 0: r.startEmpty.push_back(TimeStart(Exe("bench_empty.exe"), false)); break;
            case 1: r.startWindow.push_back(TimeStart(Exe("bench_empty_window.exe"), false)); break;
            default: r.startHelper.push_back(TimeStart(Command(r.helper.exe, kStartKey), true));
            }
            // clang-format on
        }
        Progress(i + 1, Starts());
    }
}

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

// CPU of one design alone: over IdleMs() of nothing (if idle), then over
// `typed` keystrokes of other keys. A press before each part makes sure the
// design is in its loop and has handled everything sent before.
Cost MeasureCost(const char *exe, WORD vk, bool idle, int typed)
{
    Cost c;
    Helper h;
    StartOrFail(h, Command(exe, vk));
    SyncPress(h, vk, "after the start", c.sync);
    if (idle) {
        double c0 = CpuMs(h.process());
        Sleep(IdleMs());
        c.idleMs = CpuMs(h.process()) - c0;
    }
    double c1 = CpuMs(h.process()), p1 = ProcessCpuMs(h.process()), b1 = ProcessCpuMs(GetCurrentProcess());
    TypeOtherKeys(typed);
    SyncPress(h, vk, "after the typing", c.sync);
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

void HelperCost(Results &r) { r.helperCost = MeasureCost(r.helper.exe, kIdleHelperKey, true, Typed()); }
void HookCost(Results &r) { r.hookCost = MeasureCost(r.hook.exe, kIdleHookKey, true, Typed()); }
void PollCost(Results &r) { r.pollCost = MeasureCost(r.poll.exe, kIdlePollKey, true, Typed()); }
void CountedCost(Results &r) { r.counted = MeasureCost("bench_main2_counted.exe", kCountedKey, false, CountedTyped()); }

double FileKb(const char *exe)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(caller::BesideUs(exe).c_str(), GetFileExInfoStandard, &a))
        Fail("no %s", exe);
    return a.nFileSizeLow / 1024.0;
}

void Sizes(Results &r)
{
    r.helperKb = FileKb(r.helper.exe);
    r.emptyKb = FileKb("bench_empty.exe");
    r.hookKb = FileKb(r.hook.exe);
    r.pollKb = FileKb(r.poll.exe);
    Progress(1, 1);
}

// ---- the figures: one list, from which every output is written

// "Wine 8.0" under Wine, else "Windows".
std::string Platform()
{
    typedef const char *(CDECL * Version)(void);
    Version v = (Version)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
    return v ? std::string("Wine ") + v() : "Windows";
}

// One value of a figure: a number (NaN: not measured) or a text. A key
// "a.b" nests b in a.
struct Part {
    std::string key;
    double num = NAN;
    int digits = 2;
    std::string text;
    bool isText = false;
};

Part Num(const std::string &key, double v, int digits = 2) { return Part{key, v, digits, "", false}; }
Part Text(const std::string &key, const std::string &text) { return Part{key, NAN, 0, text, true}; }

struct Figure {
    std::string name;
    std::vector<Part> parts;  // one with no key for a single value
    bool absolute = false;    // a measurement behind the ratios, not a ratio
    bool hasGoal = false;
    double limit = 0;      // the goal: value ≤ limit
    std::string goalPart;  // the part the goal is on, if not the only one
    std::string note;

    Figure &AtMost(double l, const std::string &part = "")
    {
        hasGoal = true;
        limit = l;
        goalPart = part;
        return *this;
    }
    Figure &Note(const std::string &n)
    {
        note = n;
        return *this;
    }
    double Value(const std::string &key = "") const
    {
        for (const Part &p : parts)
            if (p.key == key)
                return p.num;
        return NAN;
    }
    // 1 met, 0 missed, -1 not measured.
    int Met() const
    {
        double v = Value(goalPart);
        return isnan(v) ? -1 : v <= limit ? 1 : 0;
    }
    std::string Goal() const
    {
        if (!hasGoal)
            return "";
        std::string g = limit == 0 ? "0" : limit == floor(limit) ? Fmt("≤ %.1f", limit) : Fmt("≤ %g", limit);
        return goalPart.empty() ? g : goalPart + " " + g;
    }
};

struct Figures {
    std::vector<Figure> list;
    Figure &Add(const std::string &name, double v, int digits = 2)
    {
        list.push_back(Figure{name, {Num("", v, digits)}});
        return list.back();
    }
    Figure &Add(const std::string &name, std::vector<Part> parts, bool absolute = false)
    {
        list.push_back(Figure{name, std::move(parts), absolute});
        return list.back();
    }
    const Figure &Get(const std::string &name) const
    {
        for (const Figure &f : list)
            if (f.name == name)
                return f;
        static const Figure none;
        return none;
    }
};

std::string Shown(double v, int digits = 2) { return isnan(v) ? "—" : Fmt("%.*f", digits, v); }

const char *CpuSource()
{
    return gProcessTimesWork ? "GetProcessTimes"
                             : "GetThreadTimes summed over its threads (GetProcessTimes on another process answered "
                               "with the caller's own times)";
}

// "fetched 0x0100 1234\n..." from the counted copy, as "0x0100: 1234, ..." per kind.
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

std::vector<const Design *> PressDesigns(const Results &r) { return {&r.helper, &r.hook, &r.poll, &r.node}; }

// Parts keyed floor, pipe, helper, hook, poll, node, from one per-press statistic.
std::vector<Part> PerDesign(const Results &r, const std::function<double(const Latency &)> &of, int digits)
{
    std::vector<Part> parts = {Num("floor", of(r.floor), digits), Num("pipe", of(r.pipe), digits)};
    for (const Design *d : PressDesigns(r))
        parts.push_back(Num(d->key, of(d->press), digits));
    return parts;
}

Figures MakeFigures(const Results &r)
{
    Figures f;
    const Latency &floor = r.floor, &pipe = r.pipe, &helper = r.helper.press, &hook = r.hook.press,
                  &poll = r.poll.press, &node = r.node.press;
    double queued = r.floorQueuedAtReturn / (double)Presses();

    f.Add("press_p50_vs_floor", helper.P50() / floor.P50())
        .Note(Fmt("helper p50 %s µs, floor %s µs", Shown(helper.P50(), 0).c_str(), Shown(floor.P50(), 0).c_str()));
    f.Add("press_p99_vs_floor", helper.P99() / floor.P99())
        .Note(Fmt("helper p99 %s µs, floor %s µs", Shown(helper.P99(), 0).c_str(), Shown(floor.P99(), 0).c_str()));
    f.Add("pipe_p50_vs_floor", pipe.P50() / floor.P50())
        .Note(Fmt("pipe round trip p50 %s µs, p99 %s µs", Shown(pipe.P50(), 0).c_str(), Shown(pipe.P99(), 0).c_str()));
    f.Add("hook_p50_vs_floor", hook.P50() / floor.P50()).Note(Fmt("hook peer p50 %s µs", Shown(hook.P50(), 0).c_str()));
    f.Add("poll_p50_vs_floor", poll.P50() / floor.P50())
        .Note(Fmt("polling peer p50 %s µs", Shown(poll.P50(), 0).c_str()));
    f.Add("poll_p99_vs_floor", poll.P99() / floor.P99())
        .Note(Fmt("polling peer p99 %s µs", Shown(poll.P99(), 0).c_str()));
    f.Add("press_p50_vs_hook", helper.P50() / hook.P50(), 3).AtMost(1.0);
    f.Add("press_p99_vs_poll", helper.P99() / poll.P99(), 3).AtMost(0.33);

    double limitUs = floor.P50() + pipe.P50() / 2, ofLimit = helper.P50() / limitUs;
    std::string limitNote = Fmt("helper p50 is %.0f%% of floor p50 + half the pipe round trip (%s µs).", ofLimit * 100,
                                Shown(limitUs, 0).c_str());
    if (ofLimit > 1.0 && queued > 0.5)
        limitNote += Fmt(" Missed: for %.0f%% of the floor's presses WM_HOTKEY was already in its queue when SendInput "
                         "returned (the platform posts the hotkey inside SendInput's own call), so the floor pays no "
                         "wake-up at all; the helper pays two, its own thread's and then the caller's on the line, "
                         "where half a round trip holds one. Against floor + a whole round trip (%s µs) the helper "
                         "p50 is %.0f%%.",
                         queued * 100, Shown(floor.P50() + pipe.P50(), 0).c_str(),
                         helper.P50() / (floor.P50() + pipe.P50()) * 100);
    else if (ofLimit > 1.0)
        limitNote += Fmt(" Missed; the floor found WM_HOTKEY queued at SendInput's return for %.0f%% of its presses.",
                         queued * 100);
    f.Add("press_p50_vs_limit", ofLimit, 3).AtMost(1.0).Note(limitNote);

    f.Add("helper_missed", helper.MissedShare(), 4).AtMost(0).Note(Fmt("%d late or extra answers", helper.extra));
    f.Add("hook_missed", hook.MissedShare(), 4).Note(Fmt("%d late or extra answers", hook.extra));
    std::string pollNote = Fmt("%d late or extra answers.", poll.extra);
    if (poll.Missed() && Platform() != "Windows")
        pollNote += Fmt(" A poll every 20 ms should see every %.0f ms hold; under Wine GetAsyncKeyState, in a thread "
                        "that gets no keyboard input of its own, answers \"up\" from a per-thread copy of the key "
                        "state kept for up to 50 ms, so the peer looks at fresh state less often than it polls (its "
                        "p50 of %s ms says the same).",
                        kHoldUs / 1000, Shown(poll.P50() / 1000, 1).c_str());
    f.Add("poll_missed", poll.MissedShare(), 4).Note(pollNote);

    double startHelper = Median(r.startHelper), startEmpty = Median(r.startEmpty), startWindow = Median(r.startWindow);
    std::string startNote = Fmt("medians: helper %s ms, empty %s ms, empty with the helper's hidden window %s ms.",
                                Shown(startHelper / 1000).c_str(), Shown(startEmpty / 1000).c_str(),
                                Shown(startWindow / 1000).c_str());
    double windowShare = (startWindow - startEmpty) / (startHelper - startEmpty);
    f.Add("startup_vs_empty", startHelper / startEmpty, 3)
        .Note(startNote +
              Fmt(" Information: the empty exe with the same hidden window and no hotkey takes %.2f× the "
                  "empty exe, %s of the helper's extra start-up: loading user32 and the display driver and "
                  "making a window%s, which an exe without a window never does.",
                  startWindow / startEmpty, windowShare >= 1 ? "all" : Fmt("%.0f%%", windowShare * 100).c_str(),
                  Platform() != "Windows" ? " (under Wine: winex11 and a connection to the X server)" : ""));
    double vsWindow = startHelper / startWindow;
    std::string windowNote = Fmt("the helper's start-up beyond the window: %s ms of %s ms.",
                                 Shown((startHelper - startWindow) / 1000).c_str(), Shown(startHelper / 1000).c_str());
    if (vsWindow > 1.05)
        windowNote += " Missed: beyond the empty exe's window, the helper loads a cursor and two icons for its "
                      "window class, hides the window and registers its hotkey (each a call into the window system's "
                      "server) before its first line.";
    f.Add("startup_vs_window", vsWindow, 3).AtMost(1.05).Note(windowNote);

    f.Add("idle_cpu_ms",
          {Num("helper", r.helperCost.idleMs, 1), Num("hook", r.hookCost.idleMs, 1), Num("poll", r.pollCost.idleMs, 1)})
        .AtMost(0, "helper")
        .Note("the polling peer wakes 50 times a second");
    std::string fetched = Counts(r.counted.tail, "fetched"), sent = Counts(r.counted.tail, "sent");
    std::string typingNote = Fmt("counted copy of the helper: %s ms over %d keystrokes; messages it fetched: %s (the "
                                 "presses that bracket the typing); sent to it: %s.",
                                 Shown(r.counted.typingMs, 1).c_str(), CountedTyped(), fetched.c_str(), sent.c_str());
    if (fetched == "0x0312: 2" && sent == "none")
        typingNote += " Nothing but the hotkey reaches the helper's thread while other keys are typed.";
    typingNote += Fmt(" GetProcessTimes on each design over the same span read helper %s, hook %s, poll %s ms, and "
                      "the bench itself used %s, %s, %s ms",
                      Shown(r.helperCost.typingByProcessTimesMs, 1).c_str(),
                      Shown(r.hookCost.typingByProcessTimesMs, 1).c_str(),
                      Shown(r.pollCost.typingByProcessTimesMs, 1).c_str(), Shown(r.helperCost.benchTypingMs, 1).c_str(),
                      Shown(r.hookCost.benchTypingMs, 1).c_str(), Shown(r.pollCost.benchTypingMs, 1).c_str());
    typingNote += gProcessTimesWork ? "." : ": on this platform it reports the caller's own CPU, not the design's.";
    f.Add("typing_cpu_ms", {Num("helper", r.helperCost.typingMs, 1), Num("hook", r.hookCost.typingMs, 1),
                            Num("poll", r.pollCost.typingMs, 1)})
        .Note(typingNote);
    f.Add("typing_cpu_vs_hook", r.helperCost.typingMs / r.hookCost.typingMs, 3).AtMost(0.1);
    std::vector<Part> memory;
    for (const Design *d : {&r.helper, &r.hook, &r.poll}) {
        memory.push_back(Num(std::string(d->key) + ".peak_working_set", d->memory.peakWorkingSetKb, 0));
        memory.push_back(Num(std::string(d->key) + ".private", d->memory.privateKb, 0));
    }
    f.Add("memory_kb", memory)
        .Note("after the presses above; the helper alone of the three makes a window, and so loads user32's window "
              "side and the display driver");
    f.Add("size_vs_empty", r.helperKb / r.emptyKb, 3)
        .AtMost(1.3)
        .Note(Fmt("helper %s KiB, empty %s KiB (hook peer %s, polling peer %s)", Shown(r.helperKb, 1).c_str(),
                  Shown(r.emptyKb, 1).c_str(), Shown(r.hookKb, 1).c_str(), Shown(r.pollKb, 1).c_str()));

    // What a Node.js developer feels: against the helper plus the one pipe hop a relay adds.
    double toCallback = Median(node.toStampUs), chainUs = helper.P50() + pipe.P50() / 2;
    double vsChain = node.P50() / chainUs;
    std::string nodeCounts = node.us.empty() ? ""
                                             : Fmt("; %d of %d presses missed, %d late or extra answers", node.Missed(),
                                                   (int)node.us.size(), node.extra);
    f.Add("node_p50_us", node.P50(), 0)
        .Note("press to the line a Node.js app on the package writes from its 'press' callback" + nodeCounts);
    f.Add("node_p99_us", node.P99(), 0);
    std::string nodeNote = Fmt("node p50 over helper p50 + half the pipe round trip (%s µs). Split by the callback's "
                               "own time stamp (the same clock): press to callback p50 %s µs (the helper's p50 alone "
                               "is %s µs), callback to our reading its line %s µs.",
                               Shown(chainUs, 0).c_str(), Shown(toCallback, 0).c_str(), Shown(helper.P50(), 0).c_str(),
                               Shown(node.P50() - toCallback, 0).c_str());
    if (vsChain > 1.25)
        nodeNote +=
            Fmt(" Missed: beyond the helper's own p50, node spends %s µs from the helper's line to its callback "
                "(libuv's completion of the pipe read, the stream and line splitting, the event loop), and %s "
                "µs passing its own line on, where half a pipe round trip is %s µs.",
                Shown(toCallback - helper.P50(), 0).c_str(), Shown(node.P50() - toCallback, 0).c_str(),
                Shown(pipe.P50() / 2, 0).c_str());
    f.Add("node_p50_vs_chain", vsChain, 3).AtMost(1.25).Note(nodeNote);

    // The measurements behind the ratios.
    f.Add("p50_us", PerDesign(r, &Latency::P50, 0), true);
    f.Add("p99_us", PerDesign(r, &Latency::P99, 0), true);
    f.Add("startup_median_ms",
          {Num("helper", startHelper / 1000), Num("empty", startEmpty / 1000), Num("empty_window", startWindow / 1000)},
          true);
    f.Add("floor_queued_at_return", {Num("", queued, 3)}, true)
        .Note("the share of the floor's presses whose WM_HOTKEY was queued when SendInput returned");
    f.Add("typing_cpu_ms_by_GetProcessTimes",
          {Num("helper", r.helperCost.typingByProcessTimesMs, 1), Num("hook", r.hookCost.typingByProcessTimesMs, 1),
           Num("poll", r.pollCost.typingByProcessTimesMs, 1)},
          true);
    f.Add("bench_own_typing_cpu_ms",
          {Num("helper", r.helperCost.benchTypingMs, 1), Num("hook", r.hookCost.benchTypingMs, 1),
           Num("poll", r.pollCost.benchTypingMs, 1)},
          true);
    f.Add("sync_press_retries",
          {Num("helper", r.helperCost.sync.extraPresses, 0), Num("hook", r.hookCost.sync.extraPresses, 0),
           Num("poll", r.pollCost.sync.extraPresses, 0)},
          true)
        .Note(Fmt("presses beyond one that the synchronising presses of the idle and typing phases needed (held up to "
                  "%lu s each)",
                  kSyncHoldMs / 1000));
    std::vector<Part> syncMs;
    for (const Design *d : PressDesigns(r))
        syncMs.push_back(Num(std::string("presses.") + d->key, d->sync.longestMs, 1));
    for (auto c : {std::make_pair("helper", &r.helperCost), std::make_pair("hook", &r.hookCost),
                   std::make_pair("poll", &r.pollCost), std::make_pair("counted", &r.counted)})
        syncMs.push_back(Num(std::string("cost.") + c.first, c.second->sync.longestMs, 1));
    f.Add("sync_press_ms", syncMs, true)
        .Note("the longest wait for the answer to a press held down until it was answered, before the timed presses "
              "and around the idle and typing spans");
    f.Add("node_split_p50_us",
          {Num("press_to_callback", toCallback, 0), Num("callback_to_line", node.P50() - toCallback, 0)}, true);
    f.Add("exe_kb",
          {Num("helper", r.helperKb, 1), Num("empty", r.emptyKb, 1), Num("hook", r.hookKb, 1),
           Num("poll", r.pollKb, 1)},
          true);
    f.Add("counted_typing",
          {Num("keystrokes", CountedTyped(), 0), Num("cpu_ms", r.counted.typingMs, 1), Text("fetched", fetched),
           Text("sent", sent)},
          true);
    return f;
}

// ---- writing it out

std::string JsonString(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string JsonPart(const Part &p)
{
    return p.isText ? JsonString(p.text) : isnan(p.num) ? "null" : Fmt("%.*f", p.digits, p.num);
}

// A figure's value: the number, or an object of its parts ("a.b" keys nest).
std::string JsonValue(const Figure &f)
{
    if (f.parts.size() == 1 && f.parts[0].key.empty())
        return JsonPart(f.parts[0]);
    std::string out = "{", group;
    for (size_t i = 0; i < f.parts.size(); ++i) {
        const Part &p = f.parts[i];
        size_t dot = p.key.find('.');
        std::string head = dot == std::string::npos ? "" : p.key.substr(0, dot);
        if (!group.empty() && head != group)
            out += "}";
        if (i)
            out += ", ";
        if (!head.empty() && head != group)
            out += JsonString(head) + ": {";
        group = head;
        out += JsonString(dot == std::string::npos ? p.key : p.key.substr(dot + 1)) + ": " + JsonPart(p);
    }
    return out + (group.empty() ? "}" : "}}");
}

std::string Json(const Results &r, const Figures &f, double minutes)
{
    std::string json = "{\n";
    json += Fmt("  \"machine\": %s,\n  \"date\": \"%s\",\n", JsonString(r.options.machine).c_str(), r.date.c_str());
    json += Fmt("  \"platform\": \"%s\",\n", Platform().c_str());
    json += Fmt("  \"quick\": %s,\n", gScale > 1 ? "true" : "false");
    for (const Figure &x : f.list)
        if (!x.absolute)
            json += "  " + JsonString(x.name) + ": " + JsonValue(x) + ",\n";
    json += "  \"absolute\": {\n";
    bool first = true;
    for (const Figure &x : f.list)
        if (x.absolute) {
            json += std::string(first ? "" : ",\n") + "    " + JsonString(x.name) + ": " + JsonValue(x);
            first = false;
        }
    json += "\n  },\n  \"problems\": [";
    for (size_t i = 0; i < r.problems.size(); ++i)
        json += (i ? ", " : "") + JsonString(r.problems[i]);
    json += "],\n";
    json += Fmt("  \"cpu_source\": \"%s\",\n", CpuSource());
    json += Fmt("  \"run_minutes\": %.1f\n}\n", minutes);
    return json;
}

// A figure's value for the table: the number, or "key value, ..." ("a.b"
// keys as "a: b value, ...; ...").
std::string MdValue(const Figure &f)
{
    auto shown = [](const Part &p) { return p.isText ? p.text : Shown(p.num, p.digits); };
    if (f.parts.size() == 1 && f.parts[0].key.empty())
        return shown(f.parts[0]);
    std::string out, group;
    for (const Part &p : f.parts) {
        size_t dot = p.key.find('.');
        std::string head = dot == std::string::npos ? "" : p.key.substr(0, dot);
        if (!out.empty())
            out += head != group ? "; " : ", ";
        if (!head.empty() && head != group)
            out += head + ": ";
        group = head;
        out += (dot == std::string::npos ? p.key : p.key.substr(dot + 1)) + " " + shown(p);
    }
    return out;
}

// A note built from figures that were not measured would only repeat "—".
std::string NoteOf(const Figure &f)
{
    for (const Part &p : f.parts)
        if (p.isText || !isnan(p.num))
            return f.note;
    return "not measured: see what happened, below";
}

std::string Markdown(const Results &r, const Figures &f, double minutes)
{
    std::string md = "# Benchmarks: the helper side by side\n\n";
    md += Fmt("Machine: %s  \nPlatform: %s  \nDate: %s  \nRun: %.1f minutes%s\n\n", r.options.machine.c_str(),
              Platform().c_str(), r.date.c_str(), minutes,
              gScale > 1 ? " (--quick: a tenth of everything, not for keeping)" : "");
    md += Fmt("Presses: %d of Ctrl+key per design, one every %.0f ms, each held %.0f ms, after a press held until it "
              "was answered; the pipe floor's round trips run in the floor's slots. Start-up: median of %d starts "
              "each, in turns. CPU: %s, in clock ticks of the platform; idle over %lu s, typing over %d keystrokes of "
              "other keys at %.0f a second, each design running alone. A figure shown as — was not measured: see "
              "what happened, below.\n\n",
              Presses(), kPaceUs / 1000, kHoldUs / 1000, Starts(), CpuSource(), IdleMs() / 1000, Typed(),
              1e6 / kTypePaceUs);
    md += "![Press latency, cumulative distribution of each design](latency.svg)\n\n";
    md += "| figure | value | goal | met | notes |\n|---|---|---|---|---|\n";
    for (const Figure &x : f.list) {
        if (x.absolute)
            continue;
        const char *met = !x.hasGoal ? "" : x.Met() == 1 ? "yes" : x.Met() == 0 ? "**no**" : "—";
        md += Fmt("| %s | %s | %s | %s | %s |\n", x.name.c_str(), MdValue(x).c_str(), x.Goal().c_str(), met,
                  NoteOf(x).c_str());
    }
    md += "\nThe measurements behind the ratios:\n\n| measurement | value | notes |\n|---|---|---|\n";
    for (const Figure &x : f.list)
        if (x.absolute)
            md += Fmt("| %s | %s | %s |\n", x.name.c_str(), MdValue(x).c_str(), NoteOf(x).c_str());
    md += "\nWhat happened: ";
    if (r.problems.empty())
        md += "every phase ran to its end.\n";
    else {
        md += "\n\n";
        for (const std::string &p : r.problems)
            md += "- " + p + "\n";
    }
    return md;
}

// The per-press samples the chart draws, long format: design, press, µs.
// A missed press has no time. The rows "p50" and "p99" are the figures'.
std::string Csv(const Results &r, const Figures &f)
{
    std::string csv = "design,press,us\n";
    std::vector<std::pair<const char *, const Latency *>> all = {{"floor", &r.floor}, {"pipe", &r.pipe}};
    for (const Design *d : PressDesigns(r))
        all.push_back({d->key, &d->press});
    for (const auto &d : all) {
        for (const char *q : {"p50", "p99"}) {
            double v = f.Get(Fmt("%s_us", q)).Value(d.first);
            csv += Fmt("%s,%s,%s\n", d.first, q, isnan(v) ? "" : Fmt("%.0f", v).c_str());
        }
        for (size_t i = 0; i < d.second->us.size(); ++i) {
            double v = d.second->us[i];
            csv += Fmt("%s,%d,%s\n", d.first, (int)i + 1, isnan(v) ? "" : Fmt("%.0f", v).c_str());
        }
    }
    return csv;
}

bool WriteFileText(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fwrite(text.data(), 1, text.size(), f);
    return fclose(f) == 0;
}

Options ParseOptions(int argc, char **argv)
{
    Options o;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0)
            gScale = 10;
        else if (strncmp(argv[i], "--node=", 7) == 0)
            o.node = argv[i] + 7;
        else if (strncmp(argv[i], "--node-peer=", 12) == 0)
            o.nodePeer = argv[i] + 12;
        else if (positional++ == 0)
            o.outDir = argv[i];
        else
            o.machine = argv[i];
    }
    if (o.machine.empty()) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        o.machine = Fmt("%lu logical processors", si.dwNumberOfProcessors);
    }
    return o;
}

struct Phase {
    const char *what;
    void (*run)(Results &);
};

// A phase that fails leaves its figures missing and says why; the run goes on.
void Run(const Phase &p, Results &r)
{
    ++gPhase;
    gWhat = p.what;
    try {
        p.run(r);
    } catch (const PhaseFailed &e) {
        fprintf(stderr, "\n[%d/%d] %s: %s; its figures are left out\n", gPhase, gPhases, p.what, e.why.c_str());
        r.problems.push_back(std::string(p.what) + ": " + e.why);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    Results r;
    r.options = ParseOptions(argc, argv);
    SYSTEMTIME now;
    GetSystemTime(&now);
    r.date = Fmt("%04u-%02u-%02u %02u:%02u UTC", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);

    const Phase phases[] = {
        {"checking GetProcessTimes", CheckProcessTimes},
        {"floor + pipe floor presses", FloorPresses},
        {"helper presses", HelperPresses},
        {"hook peer presses", HookPresses},
        {"polling peer presses", PollPresses},
        {"Node.js on the package, presses", NodePresses},
        {"start-up, helper and empty exes", StartUps},
        {"helper idle, then typing", HelperCost},
        {"hook peer idle, then typing", HookCost},
        {"polling peer idle, then typing", PollCost},
        {"counted copy of the helper, typing", CountedCost},
        {"exe sizes", Sizes},
    };
    gPhases = sizeof phases / sizeof phases[0];
    for (const Phase &p : phases)
        Run(p, r);

    Figures figures = MakeFigures(r);
    double minutes = (NowUs() - r.startUs) / 60e6;
    std::string base = r.options.outDir + "/";
    if (!WriteFileText(base + "results.json", Json(r, figures, minutes)) ||
        !WriteFileText(base + "results.md", Markdown(r, figures, minutes)) ||
        !WriteFileText(base + "latency.csv", Csv(r, figures))) {
        fprintf(stderr, "bench: could not write results.md, results.json and latency.csv in %s\n", base.c_str());
        return 1;
    }
    std::string early;
    if (size_t n = r.problems.size())
        early = Fmt("; %d phase%s ended early (see results.md)", (int)n, n > 1 ? "s" : "");
    fprintf(stderr, "wrote results.md, results.json and latency.csv in %s in %.1f minutes%s\n", base.c_str(), minutes,
            early.c_str());
    return 0;
}
