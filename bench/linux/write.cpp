// The Linux run's file: its figures, how the run was made, the key times
// its chart is drawn from and its hotkeys by N.
#include "bench.h"

namespace bench {

// Copies what the report needs out of the results into one Run, turns that into JSON and writes it
// as linux.json in the output folder. The results are only read, and the return value is that of
// the file write.
bool WriteRun(const Results &r, double minutes)
{
    const Scale &s = r.scale;
    Run run;
    run.platform = "linux";
    run.title = "Linux, on X11 (Xvfb), and through the portal's stand-in";
    run.machine = r.options.machine;
    run.date = r.date;
    // A run started without a commit is still written, with the word "unknown" in its place.
    run.commit = r.options.commit.empty() ? "unknown" : r.options.commit;
    run.quick = s.quick;
    run.minutes = minutes;
    // The arguments must keep the order of the placeholders, since the press count is passed three
    // times: for the X11 presses, for Activated and for Deactivated. Times are converted on the
    // way: a pace of 50000 µs between typed keys would read as 1e6 / 50000 = 20 a second, and the
    // idle span is a whole-number division, so 2500 ms would read as 2 s.
    run.about = Fmt("Presses: %d of Ctrl+key per design through XTest, one every %.0f ms, each held %.0f ms, after a "
                    "press held until it was answered; the helper's, the floor's and the Node.js app's are also timed "
                    "from the key going up to their release. The pipe floor's round trips run in the floor's slots, "
                    "node's echo in the Node.js design's. The helper is main2 --serve holding one hotkey on the "
                    "bench's pipe, as the package runs it. Start-up: median of %d starts each, in turns. CPU: user + "
                    "system time from /proc, in clock ticks of the kernel; idle over %d s, typing over %d keystrokes "
                    "of other keys at %.0f a second, each design running alone. Through the portal (main2 --serve "
                    "with MAIN2_BACKEND=portal under the portal's stand-in, tests/linux/portal, on a private bus): "
                    "%d Activated and %d Deactivated to the helper and as many to bench_linux_dbus_peer, D-Bus alone, "
                    "in turns, each timed from the stand-in's own time stamp of it to our reading the line; binds of "
                    "1 and %d hotkeys written at once, %d of each, by the helper and by the same peer, in turns.",
                    s.presses, kPaceUs / 1000, kHoldUs / 1000, s.starts, s.idleMs / 1000, s.typed, 1e6 / kTypePaceUs,
                    s.presses, s.presses, kPortalBindN, s.binds);
    run.figures = MakeFigures(r);
    run.series = SeriesOf(r);
    run.byNAbout = Fmt("One helper started and given N adds at once, each a different combination: the time from its "
                       "start to the last reply, and its private memory and peak resident set right after, median of "
                       "%d round%s.",
                       s.rounds, s.rounds > 1 ? "s" : "");
    run.byN = r.byN;
    // Problems travel with the figures: a run in which something went wrong is written all the
    // same.
    run.problems = r.problems;
    // RunJson takes the Run as it stands here, so a field set after this point would not reach the
    // file.
    return WriteFileText(r.options.outDir + "/linux.json", RunJson(run));
}

}  // namespace bench
