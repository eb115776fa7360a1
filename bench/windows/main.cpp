// Measures the helper side by side with the floor, two peer designs and a
// Node.js app on the npm package, and what N hotkeys cost such an app, in one
// run, and writes its figures and press times to OUTPUT_DIR/windows.json,
// which the report step (bench/report) reads. Absolute times drift from run
// to run on a shared machine; the figures that matter are ratios to a
// reference measured in the same run, built and started the same way.
//   bench.exe OUTPUT_DIR [MACHINE] [--quick] [--commit=COMMIT] [--node=NODE_EXE
//             --node-peer=NODE_PEER_JS --node-echo=NODE_ECHO_JS --node-hotkeys=NODE_HOTKEYS_JS]
// --quick runs a tenth of everything, to try the bench out; its figures are
// not the ones to keep. A phase that goes wrong ends alone: its figures are
// left missing, the run goes on and says what happened.
#include "bench.h"
#include "write.h"

#include <stdio.h>
#include <string.h>

using namespace bench;

namespace {

void ParseOptions(int argc, char **argv, Results &r)
{
    Options &o = r.options;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0)
            r.scale = Scale(true);
        else if (strncmp(argv[i], "--node=", 7) == 0)
            o.node = argv[i] + 7;
        else if (strncmp(argv[i], "--node-peer=", 12) == 0)
            o.nodePeer = argv[i] + 12;
        else if (strncmp(argv[i], "--node-echo=", 12) == 0)
            o.nodeEcho = argv[i] + 12;
        else if (strncmp(argv[i], "--node-hotkeys=", 15) == 0)
            o.nodeHotkeys = argv[i] + 15;
        else if (strncmp(argv[i], "--commit=", 9) == 0)
            o.commit = argv[i] + 9;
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
}

std::string Today()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return Fmt("%04u-%02u-%02u %02u:%02u UTC", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
}

}  // namespace

int main(int argc, char **argv)
{
    Results r;
    r.startUs = caller::NowUs();
    ParseOptions(argc, argv, r);
    r.date = Today();

    RunPhases(
        {
            {"checking GetProcessTimes", CheckProcessTimes},
            {"floor + pipe floor presses", FloorPresses},
            {"helper presses", HelperPresses},
            {"serve form presses", ServePresses},
            {"hook peer presses", HookPresses},
            {"polling peer presses", PollPresses},
            {"Node.js presses + node's pipe floor", NodePresses},
            {"start-up, helper and empty exes", StartUps},
            {"helper idle, then typing", HelperCost},
            {"serve form idle, then typing", ServeCost},
            {"hook peer idle, then typing", HookCost},
            {"polling peer idle, then typing", PollCost},
            {"counted copy of the helper, typing", CountedCost},
            {"serve form, a hotkey held", ServeHeld},
            {"counted copy of the serve form", CountedServe},
            {"exe sizes", Sizes},
            {"N hotkeys on the package, registering", HotkeysRegister},
            {"N hotkeys on the package, presses", HotkeysPresses},
        },
        r);

    double minutes = (caller::NowUs() - r.startUs) / 60e6;
    std::string where = r.options.outDir + "/windows.json";
    if (!WriteRun(r, minutes)) {
        fprintf(stderr, "bench: could not write %s\n", where.c_str());
        return 1;
    }
    std::string early;
    if (size_t n = r.problems.size())
        early = Fmt("; %d phase%s ended early (see results.md)", (int)n, n > 1 ? "s" : "");
    fprintf(stderr, "wrote %s in %.1f minutes%s\n", where.c_str(), minutes, early.c_str());
    return 0;
}
