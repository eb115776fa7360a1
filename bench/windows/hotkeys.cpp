// What an app with many hotkeys pays. One Node.js app on the npm package
// (node_hotkeys.js, in the real node.exe) registers N at once, for each N of
// kHotkeyNs: the time until all are registered, the helper processes behind
// them and their memory, presses while all are held, and idle CPU. The
// package runs one helper for all of an app's hotkeys, so any other number
// of helpers than one fails the phase.
#include "designs.h"
#include "presses.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

using caller::Helper;

namespace bench {

namespace {

// The combinations, one table for this side, which presses them, and for
// node_hotkeys.js, which gets it on its command line: F13 on, keys that no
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
    for (int i = 0; i < kMostHotkeys; ++i) {
        const auto &set = sets[i % 6];
        int f = 13 + i / 6;
        all.push_back({Fmt("%s+F%d", set.second, f), set.first, (WORD)(VK_F1 + f - 1)});
    }
    return all;
}

// The helper processes behind one registering, each once, by the process
// ids the app gives. A phase that fails ends those still running, so that
// none holds its combinations into the next phase.
struct Helpers {
    std::vector<HANDLE> handles;
    Helpers() = default;
    Helpers(const Helpers &) = delete;
    Helpers &operator=(const Helpers &) = delete;
    ~Helpers()
    {
        for (HANDLE h : handles) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT)
                TerminateProcess(h, 255);
            CloseHandle(h);
        }
    }
    HANDLE One(int n) const
    {
        if (handles.size() != 1)
            Fail("%d hotkeys of one app were held by %d helper processes, not one: the package in packages/node "
                 "does not share its helper (main2.exe --serve) between an app's hotkeys",
                 n, (int)handles.size());
        return handles[0];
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
    double Register(int n, Helpers &helpers)
    {
        std::string reply = Ask(Fmt("register %d", n), "registered ");
        char *at;
        double ms = strtod(reply.c_str() + strlen("registered "), &at);
        std::vector<DWORD> pids;
        for (long pid; (pid = strtol(at, &at, 10)) > 0;)
            pids.push_back((DWORD)pid);
        if ((int)pids.size() != n)
            Fail("\"%s\" for %d hotkeys", caller::Escaped(reply).c_str(), n);
        std::sort(pids.begin(), pids.end());
        pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
        for (DWORD pid : pids) {
            DWORD access = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE | PROCESS_TERMINATE;
            HANDLE h = OpenProcess(access, FALSE, pid);
            if (!h)
                Fail("could not open helper %lu (error %lu)", pid, GetLastError());
            helpers.handles.push_back(h);
        }
        return ms;
    }

    // Returns once every helper has ended, which frees its combinations.
    void Unregister(const Helpers &helpers)
    {
        Ask("unregister", "unregistered");
        for (HANDLE h : helpers.handles)
            if (WaitForSingleObject(h, caller::kDeadlineMs) != WAIT_OBJECT_0)
                Fail("helper %lu was still running %lu s after the last unregister()", GetProcessId(h),
                     caller::kDeadlineMs / 1000);
    }

    void End() { EndNodeOrFail(app_, in_, "after its hotkeys"); }

private:
    // The answer to a command; a press or a release that comes late is passed over.
    std::string Ask(const std::string &command, const char *answer)
    {
        std::string line = command + "\n";
        DWORD n;
        if (!WriteFile(in_.wr, line.data(), (DWORD)line.size(), &n, nullptr) || n != line.size())
            Fail("could not write to node");
        do
            line = NextLine(app_, kNodeStartMs);
        while (line.compare(0, 6, "press ") == 0);
        if (line.compare(0, strlen(answer), answer) != 0)
            Fail("\"%s\" for \"%s\"", caller::Escaped(line).c_str(), command.c_str());
        return line.substr(0, line.find('\r'));
    }

    InputPipe in_;
    Helper app_;
};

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

// The first n combinations pressed in turn, `presses` in all; a press whose
// line names another hotkey is crossed, and not its answer.
void PressInTurn(HotkeyApp &app, int n, int presses, Latency &l, int &crossed)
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
    TimePresses(turns, presses, l, [&](int press, DWORD ms, double &stamp) {
        DWORD deadline = GetTickCount() + ms;
        for (;;) {
            LONG left = (LONG)(deadline - GetTickCount());
            std::string line = NextLine(app.output(), left > 0 ? (DWORD)left : 0);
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

// What each round measured at one N.
struct Rounds {
    std::vector<double> registerMs, privateKb, peakWorkingSetKb;
};

}  // namespace

// Each N in turn, so that drift hits all alike; the memory right after all
// of them registered.
void HotkeysRegister(Results &r)
{
    HotkeyApp app(r.options);
    std::vector<Rounds> rounds(r.hotkeys.at.size());
    for (int round = 0; round < r.scale.hotkeyRounds; ++round) {
        for (size_t i = 0; i < rounds.size(); ++i) {
            AtN &at = r.hotkeys.at[i];
            Helpers helpers;
            double ms = app.Register(at.n, helpers);
            at.helpers = fmax(at.helpers, (double)helpers.handles.size());
            Memory m = MemoryOf(helpers.One(at.n));
            rounds[i].registerMs.push_back(ms);
            rounds[i].privateKb.push_back(m.privateKb);
            rounds[i].peakWorkingSetKb.push_back(m.peakWorkingSetKb);
            app.Unregister(helpers);
        }
        Progress(round + 1, r.scale.hotkeyRounds);
    }
    app.End();
    for (size_t i = 0; i < rounds.size(); ++i) {
        r.hotkeys.at[i].registerMs = Median(rounds[i].registerMs);
        r.hotkeys.at[i].privateKb = Median(rounds[i].privateKb);
        r.hotkeys.at[i].peakKb = Median(rounds[i].peakWorkingSetKb);
    }
}

// Presses with one hotkey held, then with the most, each in turn; then the
// helper's CPU while nothing happens, from the release of the last key.
void HotkeysPresses(Results &r)
{
    HotkeyApp app(r.options);
    int presses = r.scale.hotkeyPresses;
    Latency one, most;
    int crossed = 0, none = 0;
    {
        Helpers helpers;
        app.Register(1, helpers);
        helpers.One(1);
        PressInTurn(app, 1, presses, one, none);
        app.Unregister(helpers);
    }
    Helpers helpers;
    app.Register(kMostHotkeys, helpers);
    HANDLE helper = helpers.One(kMostHotkeys);
    PressInTurn(app, kMostHotkeys, presses, most, crossed);
    // The helper watches a pressed key until it is up: idle starts after that.
    AwaitLine(app.output(), Fmt("release %d ", (presses - 1) % kMostHotkeys), "for the last press");
    double c0 = r.cpu.Ms(helper);
    Sleep(r.scale.idleMs);
    double idleMs = r.cpu.Ms(helper) - c0;
    app.Unregister(helpers);
    app.End();
    r.hotkeys.one = one;
    r.hotkeys.most = most;
    r.hotkeys.crossed = crossed;
    r.hotkeys.idleMs = idleMs;
}

}  // namespace bench
