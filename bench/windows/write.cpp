// The Windows run's file: its figures, how the run was made, the press
// times the chart is drawn from and the hotkeys by N.
#include "write.h"

namespace bench {

namespace {

std::string About(const Results &r)
{
    const Scale &s = r.scale;
    // The arguments follow the placeholders one for one, so a change to the sentence needs the
    // same change to the list. The divisions bring microseconds and milliseconds to the units the
    // text names: 1e6 / kTypePaceUs makes a rate out of a gap, so a gap of 50000 us would read as
    // 20 a second.
    return Fmt("Presses: %d of Ctrl+key per design, one every %.0f ms, each held %.0f ms, after a press held until it "
               "was answered; the pipe floor's round trips run in the floor's slots, node's echo in the Node.js "
               "design's, and each of the Node.js app's presses is also timed from its key going up to its 'release' "
               "callback. The helper is main2.exe holding one hotkey; serve is main2.exe --serve, the form the "
               "package runs, holding one on the bench's pipe. Start-up: median of %d starts each, in turns. CPU: "
               "%s, in clock ticks of the platform; idle over %lu s, typing over %d keystrokes of other keys at %.0f "
               "a second, held over %d holds of %.0f s of the serve form's key, each design running alone.",
               s.presses, kPaceUs / 1000, kHoldUs / 1000, s.starts, r.cpu.Source(), s.idleMs / 1000, s.typed,
               1e6 / kTypePaceUs, s.holds, kHeldUs / 1e6);
}

std::string ByNAbout(const Results &r)
{
    int rounds = r.scale.hotkeyRounds;
    // The suffix follows the count: 1 gives "1 round", 3 gives "3 rounds".
    return Fmt("One Node.js app on the npm package registers N hotkeys at once with Promise.all, each a different "
               "combination, all held by one helper: the time until every promise resolved, the helper processes "
               "behind them and the helper's private bytes and peak working set right after they registered, median "
               "of %d round%s. With all %d held, each is pressed in turn, %d presses in all.",
               rounds, rounds > 1 ? "s" : "", kMostHotkeys, r.scale.hotkeyPresses);
}

}  // namespace

// One Figures goes through the three groups in turn, in the order write.h gives.
Figures MakeFigures(const Results &r)
{
    Figures f;
    PressFigures(r, f);
    CostFigures(r, f);
    HotkeysFigures(r, f);
    return f;
}

bool WriteRun(const Results &r, double minutes)
{
    Run run;
    run.platform = "windows";
    // A platform that calls itself anything but "Windows" is added to the title: "Wine" would give
    // "Windows, under Wine".
    run.title = Platform() == "Windows" ? "Windows" : "Windows, under " + Platform();
    run.machine = r.options.machine;
    run.date = r.date;
    run.commit = r.options.commit.empty() ? "unknown" : r.options.commit;
    run.quick = r.scale.quick;
    run.minutes = minutes;
    run.about = About(r);
    run.figures = MakeFigures(r);
    for (const Timed &t : PressSeries(r))
        run.series.push_back({t.key, t.label, t.press->us});
    run.byNAbout = ByNAbout(r);
    run.byN = r.hotkeys.at;
    // Problems do not stop the write: they go into the file beside the figures, and the return
    // value tells only whether the file was written.
    run.problems = r.problems;
    return WriteFileText(r.options.outDir + "/windows.json", RunJson(run));
}

}  // namespace bench
