// Measures the Linux helper side by side with the floor, two peer designs
// and a Node.js app on the npm package, on the X server in DISPLAY (an Xvfb
// of its own, by scripts/under-xvfb.sh), and through the desktop portal's
// stand-in on a private bus; writes its figures and key times to
// OUTPUT_DIR/linux.json, which the report step reads.
//   bench_linux OUTPUT_DIR [MACHINE] [--quick] [--commit=COMMIT] [--node=NODE
//               --node-peer=NODE_PEER_JS --node-echo=NODE_ECHO_JS]
// A phase that goes wrong ends alone: its figures are left missing, the run
// goes on and says what happened.
#include "bench.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

using namespace bench;

namespace {

void ParseOptions(int argc, char **argv, Results &r)
{
    Options &o = r.options;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0)
            r.scale = Scale(true);
        else if (strncmp(argv[i], "--commit=", 9) == 0)
            o.commit = argv[i] + 9;
        else if (strncmp(argv[i], "--node=", 7) == 0)
            o.node = argv[i] + 7;
        else if (strncmp(argv[i], "--node-peer=", 12) == 0)
            o.nodePeer = argv[i] + 12;
        else if (strncmp(argv[i], "--node-echo=", 12) == 0)
            o.nodeEcho = argv[i] + 12;
        else if (positional++ == 0)
            o.outDir = argv[i];
        else
            o.machine = argv[i];
    }
}

std::string Today()
{
    time_t now = time(nullptr);
    char buf[64];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", gmtime(&now));
    return buf;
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
            {"floor + pipe floor presses", FloorPresses},
            {"helper presses and releases", HelperPresses},
            {"XRecord peer presses", RecordPresses},
            {"polling peer presses", PollPresses},
            {"Node.js presses + node's pipe floor", NodePresses},
            {"N hotkeys in one helper", HotkeysByN},
            {"portal: signals to the helper and to D-Bus alone", PortalPresses},
            {"portal: binding 1 and 32 hotkeys", PortalBinds},
            {"start-up, helper and empty program", StartUps},
            {"helper idle, then typing", HelperCost},
            {"XRecord peer idle, then typing", RecordCost},
            {"polling peer idle, then typing", PollCost},
            {"helper held, then typed through", TypingThroughHolds},
            {"sizes", Sizes},
        },
        r);

    double minutes = (caller::NowUs() - r.startUs) / 60e6;
    std::string where = r.options.outDir + "/linux.json";
    if (!WriteRun(r, minutes)) {
        fprintf(stderr, "bench_linux: could not write %s\n", where.c_str());
        return 1;
    }
    size_t n = r.problems.size();
    fprintf(stderr, "wrote %s in %.1f minutes%s\n", where.c_str(), minutes,
            n ? Fmt("; %d phase%s ended early (see results.md)", (int)n, n > 1 ? "s" : "").c_str() : "");
    return 0;
}
