// What an app with many hotkeys pays: each hotkey is a helper of its own.
// One Node.js app on the npm package (node_hotkeys.js, in the real node.exe)
// registers N at once, for N = 1, 8 and 32: the time until all are
// registered, the helpers' memory, presses while all are held, and their
// idle CPU.
#include "designs.h"
#include "presses.h"
#include "usage.h"

#include <stdlib.h>
#include <string.h>

using caller::Helper;

namespace bench {

namespace {

// The combinations, one table for this side, which presses them, and for
// node_hotkeys.js, which gets it on its command line: F13-F18, keys that no
// other phase and no test of the package uses and that neither Windows nor
// Wine holds, each with six sets of modifiers, taken so that every N has
// all sorts.
struct Combination {
    std::string accelerator;
    UINT modifiers;  // MOD_ bits
    WORD vk;
};

std::vector<Combination> Combinations()
{
    const std::pair<UINT, const char *> sets[] = {
        {MOD_ALT, "Alt"},
        {MOD_SHIFT, "Shift"},
        {MOD_CONTROL | MOD_ALT, "Ctrl+Alt"},
        {MOD_CONTROL | MOD_SHIFT, "Ctrl+Shift"},
        {MOD_ALT | MOD_SHIFT, "Alt+Shift"},
        {MOD_CONTROL | MOD_ALT | MOD_SHIFT, "Ctrl+Alt+Shift"},
    };
    std::vector<Combination> all;
    for (int i = 0; i < 32; ++i) {
        const auto &set = sets[i % 6];
        int f = 13 + i / 6;
        all.push_back({Fmt("%s+F%d", set.second, f), set.first, (WORD)(VK_F1 + f - 1)});
    }
    return all;
}

// The helpers of one registering, by their process ids from the app. A
// phase that fails ends those still running, so that none holds its
// combination into the next phase.
struct Processes {
    std::vector<HANDLE> handles;
    Processes() = default;
    Processes(const Processes &) = delete;
    Processes &operator=(const Processes &) = delete;
    ~Processes()
    {
        for (HANDLE h : handles) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT)
                TerminateProcess(h, 255);
            CloseHandle(h);
        }
    }
};

// node_hotkeys.js, told what to do on its standard input.
class HotkeyApp {
public:
    explicit HotkeyApp(const Options &o)
    {
        std::string command = NodeOrFail(o);
        if (o.nodeHotkeys.empty())
            Fail("no node_hotkeys.js given (--node-hotkeys=)");
        command += " " + caller::Quoted(o.nodeHotkeys) + " " + caller::Quoted(caller::HelperPath());
        for (const Combination &c : Combinations())
            command += Fmt(" \"%u:%u:%s\"", c.vk, c.modifiers, c.accelerator.c_str());
        StartOrFail(app_, command, kNodeStartMs, in_.Options(), "node with node_hotkeys.js");
        in_.CloseReader();
    }

    Helper &output() { return app_; }

    // The first n combinations at once; the time the app took, in ms.
    double Register(int n, Processes &helpers)
    {
        std::string reply = Ask(Fmt("register %d", n), "registered ");
        char *at;
        double ms = strtod(reply.c_str() + strlen("registered "), &at);
        for (long pid; (pid = strtol(at, &at, 10)) > 0;) {
            DWORD access = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE | PROCESS_TERMINATE;
            HANDLE h = OpenProcess(access, FALSE, (DWORD)pid);
            if (!h)
                Fail("could not open helper %ld (error %lu)", pid, GetLastError());
            helpers.handles.push_back(h);
        }
        if ((int)helpers.handles.size() != n)
            Fail("\"%s\" for %d hotkeys", caller::Escaped(reply).c_str(), n);
        return ms;
    }

    // Returns once every helper has ended, which frees its combination.
    void Unregister(const Processes &helpers)
    {
        Ask("unregister", "unregistered");
        for (HANDLE h : helpers.handles)
            if (WaitForSingleObject(h, caller::kDeadlineMs) != WAIT_OBJECT_0)
                Fail("helper %lu was still running after unregister()", GetProcessId(h));
    }

    void End() { EndNodeOrFail(app_, in_, "after its hotkeys"); }

private:
    // The answer to a command; a press that comes late is passed over.
    std::string Ask(const std::string &command, const char *answer)
    {
        std::string line = command + "\n";
        DWORD n;
        if (!WriteFile(in_.wr, line.data(), (DWORD)line.size(), &n, nullptr) || n != line.size())
            Fail("could not write to node");
        do
            line = app_.ReadLine(kNodeStartMs);
        while (line.compare(0, 6, "press ") == 0);
        if (line.compare(0, strlen(answer), answer) != 0)
            Fail("\"%s\" for \"%s\"", caller::Escaped(line).c_str(), command.c_str());
        return line.substr(0, line.find('\r'));
    }

    InputPipe in_;
    Helper app_;
};

template <typename F> double Sum(const Processes &helpers, F of)
{
    double sum = 0;
    for (HANDLE h : helpers.handles)
        sum += of(h);
    return sum;
}

// "press I T" CR LF: a press of hotkey I, its callback at T µs.
bool IsPress(const std::string &line, int &index, double &stamp)
{
    char *at;
    if (line.compare(0, 6, "press ") != 0)
        return false;
    index = (int)strtol(line.c_str() + 6, &at, 10);
    stamp = strtod(at, &at);
    return strcmp(at, "\r\n") == 0;
}

// The first n combinations pressed in turn, HotkeyPresses() in all; a press
// whose line names another hotkey is crossed, and not its answer.
void PressInTurn(HotkeyApp &app, int n, Latency &l, int &crossed)
{
    std::vector<Combination> all = Combinations();
    std::vector<Keys> turns;
    for (int i = 0; i < n; ++i)
        turns.push_back({caller::ModifierKeys(all[i].modifiers), all[i].vk});
    Sync sync;
    SyncPress(app.output(), turns[0], "after registering", sync, [](const std::string &line) {
        int index;
        double stamp;
        return IsPress(line, index, stamp);
    });
    TimePresses(turns, HotkeyPresses(), l, [&](int press, DWORD ms, double &stamp) {
        DWORD deadline = GetTickCount() + ms;
        for (;;) {
            LONG left = (LONG)(deadline - GetTickCount());
            std::string line = app.output().ReadLine(left > 0 ? (DWORD)left : 0);
            int index;
            if (line.empty())
                return false;
            if (!IsPress(line, index, stamp))
                ++l.wrong;
            else if (press >= 0 && index != press % n)
                ++crossed;
            else
                return true;
        }
    });
}

}  // namespace

// Each N in turn, so that drift hits all alike; the memory right after all
// of them registered.
void HotkeysRegister(Results &r)
{
    HotkeyApp app(r.options);
    std::vector<HotkeysAt> at = r.hotkeys.at;
    for (int round = 0; round < HotkeyRounds(); ++round) {
        for (HotkeysAt &a : at) {
            Processes helpers;
            a.registerMs.push_back(app.Register(a.n, helpers));
            a.privateKb.push_back(Sum(helpers, [](HANDLE h) { return MemoryOf(h).privateKb; }));
            a.peakWorkingSetKb.push_back(Sum(helpers, [](HANDLE h) { return MemoryOf(h).peakWorkingSetKb; }));
            app.Unregister(helpers);
        }
        Progress(round + 1, HotkeyRounds());
    }
    app.End();
    r.hotkeys.at = at;
}

// Presses with one hotkey held, then with all 32, each in turn; then the 32
// helpers' CPU while nothing happens.
void HotkeysPresses(Results &r)
{
    HotkeyApp app(r.options);
    Latency one, all;
    int crossed = 0, none = 0;
    {
        Processes helpers;
        app.Register(1, helpers);
        PressInTurn(app, 1, one, none);
        app.Unregister(helpers);
    }
    Processes helpers;
    app.Register(32, helpers);
    PressInTurn(app, 32, all, crossed);
    double c0 = Sum(helpers, CpuMs);
    Sleep(IdleMs());
    double idleMs = Sum(helpers, CpuMs) - c0;
    app.Unregister(helpers);
    app.End();
    r.hotkeys.one = one;
    r.hotkeys.all = all;
    r.hotkeys.crossed = crossed;
    r.hotkeys.idleMs = idleMs;
}

}  // namespace bench
