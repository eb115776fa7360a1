// The Linux figures, made from the results' fields: the helper against the
// floor and the limit its path must pay, against the two peers, its
// releases, the Node.js app against its chain, N hotkeys, CPU, start-up and
// size.
#include "bench.h"

namespace bench {

namespace {

// Turns one Results into the two things the report needs: MakeFigures gives the named figures with
// their notes, SeriesOf the key times behind them. Each group of figures takes medians and
// percentiles from the results, divides them into ratios and, where a ratio has a limit, adds to
// its note by how much it was missed. The groups only read the results and share nothing but the
// Figures they add to. AllSeries is the one table of series, so a key means the same in the
// percentile figures and in the chart. A value that could not be measured is passed on as NAN
// rather than as zero.
std::string Us(double v) { return Shown(v, 0) + " µs"; }

// Every series of timed keys, by the name the figures and the chart give it.
struct Timed {
    // The pointer leads into the Results given to AllSeries, so a Timed must not outlive it.
    const char *key, *label;
    const Latency *l;
};

// The order here is the order of the members in the percentile figures and of the series in
// SeriesOf. A series added here shows up in both.
std::vector<Timed> AllSeries(const Results &r)
{
    return {{"floor", "floor: a grab on the bench's own connection", &r.floor},
            {"pipe", "pipe round trip", &r.pipe},
            {"helper", "main2 --serve: the helper", &r.helper},
            {"release", "key up to the helper's release line", &r.helperUp},
            {"record", "XRecord peer (sees every key)", &r.record},
            {"poll", "polling peer (xcb_query_keymap every 20 ms)", &r.poll},
            {"node", "Node.js app on the npm package", &r.node},
            {"node_release", "key up to the line from the Node.js app's 'release' callback", &r.nodeUp},
            {"portal", "the portal's Activated to the helper's press line", &r.portal.press},
            {"portal_release", "the portal's Deactivated to the helper's release line", &r.portal.release},
            {"dbus", "D-Bus alone: Activated to bench_linux_dbus_peer's line", &r.dbus.press},
            {"dbus_release", "D-Bus alone: Deactivated to bench_linux_dbus_peer's line", &r.dbus.release}};
}

// The percentile is chosen by a pointer to a member function, so that P50 and P99 go through the
// same table and give the same keys.
Value BySeries(const Results &r, double (Latency::*of)() const)
{
    Members m;
    for (const Timed &t : AllSeries(r))
        m.push_back({t.key, Num((t.l->*of)(), 0)});
    return Group(m);
}

void Presses(const Results &r, Figures &f)
{
    const Latency &floor = r.floor, &pipe = r.pipe, &helper = r.helper, &record = r.record, &poll = r.poll;
    // Ratios are taken from the unrounded percentiles, while the notes show whole microseconds. A
    // helper p50 of 300 µs over a floor of 200 µs gives 1.5.
    f.Add("linux_press_p50_vs_floor", Num(helper.P50() / floor.P50()))
        .Note("helper p50 " + Us(helper.P50()) + ", floor " + Us(floor.P50()));
    f.Add("linux_press_p99_vs_floor", Num(helper.P99() / floor.P99()))
        .Note("helper p99 " + Us(helper.P99()) + ", floor " + Us(floor.P99()));
    f.Add("linux_pipe_p50_vs_floor", Num(pipe.P50() / floor.P50()))
        .Note("pipe round trip p50 " + Us(pipe.P50()) + ", p99 " + Us(pipe.P99()));
    f.Add("linux_record_p50_vs_floor", Num(record.P50() / floor.P50())).Note("XRecord peer p50 " + Us(record.P50()));
    f.Add("linux_poll_p50_vs_floor", Num(poll.P50() / floor.P50()))
        .Note("polling peer p50 " + Us(poll.P50()) + ", p99 " + Us(poll.P99()));
    f.Add("linux_press_p50_vs_record", Num(helper.P50() / record.P50(), 3));
    f.Add("linux_press_p99_vs_poll", Num(helper.P99() / poll.P99(), 3));
    // The floor reads its event on the connection that grabbed the key; the
    // helper's event wakes it in another process, and its line wakes us:
    // one whole pipe round trip of wake-ups beyond the floor.
    double limitUs = floor.P50() + pipe.P50(), vsLimit = helper.P50() / limitUs;
    std::string note =
        Fmt("helper p50 is %.0f%% of floor p50 + a whole pipe round trip (%s)", vsLimit * 100, Us(limitUs).c_str());
    // With a floor of 100 µs and a pipe round trip of 60 µs the limit path is 160 µs; a helper at
    // 176 µs gives 1.1, shown as 110%, and is 16 µs beyond it. The excess is counted from the path
    // itself, not from the path times the allowed ratio. A NAN compares false, so a missing
    // measurement is never noted as a miss.
    if (vsLimit > Limit("linux_press_p50_vs_limit"))
        note += ". Missed: it takes " + Us(helper.P50() - limitUs) + " beyond it";
    f.Add("linux_press_p50_vs_limit", Num(vsLimit, 3)).Note(note);
    // Each pair ties a figure's name to the series it is taken from; the pointers spare copying
    // the samples.
    for (auto d : {std::make_pair("linux_helper_missed", &helper), std::make_pair("linux_record_missed", &record),
                   std::make_pair("linux_poll_missed", &poll)})
        f.Add(d.first, Num(d.second->MissedShare(), 4))
            .Note(Fmt("%d late or extra answers, %d other lines", d.second->extra, d.second->wrong));
}

// The helper sees a key go up as it sees it go down, from its grab: a
// release should cost what a press does.
void ReleaseFigures(const Results &r, Figures &f)
{
    // Every ratio here has a key up on top. The floor's own key up appears only in the note and is
    // no part of the ratio.
    const Latency &up = r.helperUp;
    f.Add("linux_release_p50_us", Num(up.P50(), 0))
        .Note(Fmt("key up to the helper's release line, read by us; %d of %d releases missed; the floor's own key up "
                  "p50 %s",
                  up.Missed(), (int)up.us.size(), Us(r.floorUp.P50()).c_str()));
    f.Add("linux_release_p99_us", Num(up.P99(), 0));
    double vs = up.P50() / r.helper.P50();
    std::string note = "release p50 over the helper's press p50, " + Us(r.helper.P50());
    // Here the excess is counted from what the limit allows. Were the limit 1.2 and the press p50
    // 200 µs, a release of 260 µs would give 1.3 and be 20 µs over the allowed 240 µs.
    if (vs > Limit("linux_release_p50_vs_press"))
        note += ". Missed: by " + Us(up.P50() - Limit("linux_release_p50_vs_press") * r.helper.P50());
    f.Add("linux_release_p50_vs_press", Num(vs, 3)).Note(note);
    const Latency &node = r.nodeUp;
    // The share is of all releases timed, the missed ones included, since the size of the series
    // counts those too. With no releases there is nothing to take a share of, hence NAN.
    f.Add("linux_release_early", Num(node.us.empty() ? NAN : (double)node.early / node.us.size(), 4))
        .Note("releases whose 'release' callback in the Node.js app came while the key was still down");
}

// As on Windows: the helper, plus node's own pipe round trip, minus half
// the C++ round trip, since node's wake-up takes the place of ours.
void Node(const Results &r, Figures &f)
{
    const Latency &node = r.node;
    // With a helper at 200 µs, node's echo at 100 µs and the C++ pipe at 60 µs the chain is 200 +
    // 100 - 30 = 270 µs; a node p50 of 297 µs then gives 1.1.
    double chainUs = r.helper.P50() + r.nodeEcho.P50() - r.pipe.P50() / 2, vs = node.P50() / chainUs;
    // The callback's own stamp splits the path in two. The second part is the whole p50 less this
    // median, not a median of its own, so the two parts in the note add up to the p50.
    double toCallback = Median(node.toStampUs);
    f.Add("linux_node_p50_us", Num(node.P50(), 0))
        .Note(Fmt("press to the line a Node.js app on the package (Debian's node) writes from its 'press' callback; "
                  "%d of %d presses missed",
                  node.Missed(), (int)node.us.size()));
    f.Add("linux_node_p99_us", Num(node.P99(), 0));
    std::string note = Fmt("node p50 over the chain (%s): the helper's p50 %s + node's own pipe round trip %s - half "
                           "the C++ pipe round trip %s. Split by the callback's own time stamp: press to callback "
                           "p50 %s, callback to our reading its line %s",
                           Us(chainUs).c_str(), Us(r.helper.P50()).c_str(), Us(r.nodeEcho.P50()).c_str(),
                           Us(r.pipe.P50() / 2).c_str(), Us(toCallback).c_str(), Us(node.P50() - toCallback).c_str());
    if (vs > Limit("linux_node_p50_vs_chain"))
        note += ". Missed: node takes " + Us(node.P50() - chainUs) + " beyond the chain";
    f.Add("linux_node_p50_vs_chain", Num(vs, 3)).Note(note);
}

// Through the portal, from the stand-in's time stamp of each signal: the
// helper's lines against the same signals' to bench_linux_dbus_peer, a
// program on the same bus that does nothing but write the line, so that
// the ratio is what the helper adds on top of D-Bus; and its binds against
// the same binds by that program.
void Portal(const Results &r, Figures &f)
{
    const Signalled &helper = r.portal, &dbus = r.dbus;
    // One row for each direction of the key, so that presses and releases get the same figures.
    // The name goes into the figures' names, the member and the line into the notes; the latencies
    // are references into the results, not copies.
    struct Kind {
        const char *name, *member, *line;
        const Latency &helper, &dbus;
    };
    for (const Kind &k : {Kind{"press", "Activated", "press", helper.press, dbus.press},
                          Kind{"release", "Deactivated", "release", helper.release, dbus.release}}) {
        // For a press this yields linux_portal_press_p50_us, linux_portal_press_p99_us and
        // linux_portal_press_p50_vs_signal.
        std::string prefix = std::string("linux_portal_") + k.name;
        f.Add(prefix + "_p50_us", Num(k.helper.P50(), 0))
            .Note(Fmt("the stand-in's time stamp of its %s to our reading the helper's %s line; %d of %d missed",
                      k.member, k.line, k.helper.Missed(), (int)k.helper.us.size()));
        f.Add(prefix + "_p99_us", Num(k.helper.P99(), 0));
        double vs = k.helper.P50() / k.dbus.P50();
        // The same string names the figure and looks up its limit, so renaming one without the
        // other would part them.
        std::string name = prefix + "_p50_vs_signal";
        std::string note = Fmt("the helper's p50 over D-Bus alone: the same %s to bench_linux_dbus_peer on the same "
                               "bus, to its line, p50 %s, p99 %s (%d of %d missed)",
                               k.member, Us(k.dbus.P50()).c_str(), Us(k.dbus.P99()).c_str(), k.dbus.Missed(),
                               (int)k.dbus.us.size());
        // The D-Bus p50 times the limit is the time allowed. Were the limit 1.5 and D-Bus alone
        // 200 µs, a helper at 330 µs would be 30 µs over.
        if (vs > Limit(name))
            note += ". Missed: by " + Us(k.helper.P50() - Limit(name) * k.dbus.P50());
        f.Add(name, Num(vs, 3)).Note(note);
    }
    const Latency &press = helper.press, &release = helper.release;
    size_t all = press.us.size() + release.us.size();
    // Presses and releases are pooled before dividing, not averaged as two shares: 3 missed of 100
    // presses and 1 of 100 releases give 4 / 200 = 0.02. If neither was timed, the figure is NAN.
    f.Add("linux_portal_missed", Num(all ? (double)(press.Missed() + release.Missed()) / all : NAN, 4))
        .Note(Fmt("of its presses and releases together; %d late or extra lines, %d other lines",
                  press.extra + release.extra, press.wrong + release.wrong));

    const Binds &b = r.binds, &d = r.dbusBinds;
    // The member's name follows kPortalBindN: a count of 32 gives "n32". Despite its name, all32
    // below holds the time for whatever that count is.
    std::string most = Fmt("n%d", kPortalBindN);
    double one = Median(b.oneMs), all32 = Median(b.allMs), dOne = Median(d.oneMs), dAll = Median(d.allMs);
    f.Add("linux_portal_bind_ms", Group({{"n1", Num(one)}, {most, Num(all32)}}))
        .Note(Fmt("from the write of the adds to the last \"registered\": one CreateSession and one BindShortcuts, "
                  "each answered by the stand-in; median of %d writes each, in one helper",
                  (int)b.oneMs.size()));
    // The name is built from the count and is also the key of the limit, so a change of
    // kPortalBindN needs a limit under the new name.
    std::string name = Fmt("linux_portal_bind_%d_vs_1", kPortalBindN);
    // Taking the time for one from the time for all leaves what the further shortcuts cost, since
    // the session and the fixed part of the bind are in both. With 4 ms for one and 10 ms for 32,
    // the other 31 cost 6 ms and the ratio is 2.5.
    std::string note = Fmt("the other %d cost %s ms; with D-Bus alone they cost %s ms (%s)", kPortalBindN - 1,
                           Shown(all32 - one).c_str(), Shown(dAll - dOne).c_str(),
                           Fmt("%s %s ms, n1 %s ms", most.c_str(), Shown(dAll).c_str(), Shown(dOne).c_str()).c_str());
    // On a miss the note gives the same ratio for D-Bus alone, which tells whether the growth
    // comes from the helper or was there without it.
    if (all32 / one > Limit(name))
        note += Fmt(". Missed: D-Bus alone, the same binds by bench_linux_dbus_peer, is %s times its 1 here",
                    Shown(dAll / dOne, 3).c_str());
    f.Add(name, Num(all32 / one, 3)).Note(note);
    // Each member compares binds of the same size: 6 ms by the helper against 4 ms by the peer
    // gives 1.5 for n1.
    f.Add("linux_portal_bind_vs_dbus", Group({{"n1", Num(one / dOne, 3)}, {most, Num(all32 / dAll, 3)}}))
        .Note("the helper's bind over the same bind by bench_linux_dbus_peer, which reads one line, makes the "
              "session, binds the shortcuts and writes one line: what the helper adds on top of D-Bus");

    f.Add("linux_portal_dbus_us", Group({{"press_p50", Num(dbus.press.P50(), 0)},
                                         {"press_p99", Num(dbus.press.P99(), 0)},
                                         {"release_p50", Num(dbus.release.P50(), 0)},
                                         {"release_p99", Num(dbus.release.P99(), 0)}}))
        .Note("D-Bus alone: the stand-in's time stamp to bench_linux_dbus_peer's line");
    f.Add("linux_portal_asked_p50_us", Group({{"helper_press", Num(Median(helper.pressAskedUs), 0)},
                                              {"helper_release", Num(Median(helper.releaseAskedUs), 0)},
                                              {"dbus_press", Num(Median(dbus.pressAskedUs), 0)},
                                              {"dbus_release", Num(Median(dbus.releaseAskedUs), 0)}}))
        .Note("the same signals from our writing the control line to the stand-in: its reading of the line, "
              "in Python, on top");
    f.Add("linux_portal_dbus_bind_ms", Group({{"n1", Num(dOne)}, {most, Num(dAll)}}))
        .Note("D-Bus alone: the same binds by bench_linux_dbus_peer, from the write of its line to its answer");
}

// The field is chosen by a pointer to a data member, so one loop serves time and memory alike. The
// members are named by N, as n1, in the order HotkeysByN stored them.
Value ByN(const Results &r, double AtN::*of, int digits)
{
    Members m;
    for (const AtN &at : r.byN)
        m.push_back({Fmt("n%d", at.n), Num(at.*of, digits)});
    return Group(m);
}

void Hotkeys(const Results &r, Figures &f)
{
    // The first and last entries are read below, which is undefined on an empty vector, so a run
    // without this phase has to leave here.
    if (r.byN.empty()) {
        // With no entries there is no N to build a name from, so the names are written out. They
        // have to match those built below from the largest N, here taken to be 32.
        for (const char *name :
             {"linux_register_all_ms", "linux_register_32_vs_1", "linux_private_kb", "linux_memory_32_vs_1"})
            f.Add(name, Num(NAN));
        return;
    }
    // This relies on the order of kHotkeyNs, which HotkeysByN keeps: the first entry has to be the
    // one for a single hotkey, as the names say "vs_1", and the last is taken for the most.
    const AtN &one = r.byN.front(), &most = r.byN.back();
    f.Add("linux_register_all_ms", ByN(r, &AtN::registerMs, 2))
        .Note(Fmt("one helper started and given N adds at once, from its start to the last reply, median of %d "
                  "rounds",
                  r.scale.rounds));
    // With 20 ms for one hotkey and 25 ms for 32 the ratio is 1.25, and the other 31 cost 5 ms.
    // The start of the process is in both times, so it weighs on the ratio but drops out of the
    // difference.
    f.Add(Fmt("linux_register_%d_vs_1", most.n), Num(most.registerMs / one.registerMs, 3))
        .Note(Fmt("the %d share one start: the other %d cost %s ms", most.n, most.n - 1,
                  Shown(most.registerMs - one.registerMs).c_str()));
    f.Add("linux_private_kb", ByN(r, &AtN::privateKb, 0))
        .Note("the helper's private memory (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup) right after the "
              "last reply");
    f.Add(Fmt("linux_memory_%d_vs_1", most.n), Num(most.privateKb / one.privateKb, 3));
    f.Add("linux_peak_rss_kb", ByN(r, &AtN::peakKb, 0)).Note("VmHWM of /proc/PID/status at the same point");
}

void Cpu(const Results &r, Figures &f)
{
    // Picks one field of the cost for the three designs, so that idle and typing figures have the
    // same members.
    auto by = [&](double Cost::*of) {
        return Group({{"helper", Num(r.helperCost.*of, 1)},
                      {"record", Num(r.recordCost.*of, 1)},
                      {"poll", Num(r.pollCost.*of, 1)}});
    };
    f.Add("linux_idle_cpu_ms", by(&Cost::idleMs))
        .On(r.helperCost.idleMs)
        .Note(Fmt("user + system time of /proc/PID/stat over %d s of nothing, in clock ticks of the kernel; the "
                  "polling peer wakes 50 times a second",
                  r.scale.idleMs / 1000));
    // The pace is the gap between keys in microseconds, so a second divided by it gives the rate:
    // a gap of 10,000 µs is 100 keys a second.
    f.Add("linux_typing_cpu_ms", by(&Cost::typingMs))
        .On(r.helperCost.typingMs)
        .Note(Fmt("over %d keystrokes of other keys at %.0f a second; the XRecord peer is handed every one of them",
                  r.scale.typed, 1e6 / kTypePaceUs));
}

void HoldFigures(const Results &r, Figures &f)
{
    const Holds &h = r.holds;
    // TypingThroughHolds stores the number of holds after its counts, so 0 holds means the counts
    // never came in. NAN then keeps the figure from reading as no key missed.
    f.Add("linux_hold_typed_missed", Num(h.n ? h.typed - h.reached : NAN, 0))
        .Note(
            Fmt("of %d keys typed during %d holds of 1 s, at 100 a second from 10 ms after the press line, %d reached "
                "the focused window",
                h.typed, h.n, h.reached));
    // The count runs over both rounds, the holds left alone and those typed through, so the note
    // doubles n: 10 holds in each round make 20.
    f.Add("linux_hold_own_key_passed", Num(h.n ? h.ownKey : NAN, 0))
        .Note(Fmt("presses of the hotkey's key that reached the focused window over %d holds, their repeats among them",
                  2 * h.n));
    f.Add("linux_hold_cpu_ms", Num(h.heldMs, 2))
        .Note(Fmt("the helper's time on a CPU (/proc/PID/schedstat) over %d holds of 1 s, the key repeating, each "
                  "repeat grabbing the keyboard again",
                  h.n));
    // This covers only the second round and the figure above only the first, each of n holds, so
    // their difference is what the typing adds.
    f.Add("linux_hold_typing_cpu_ms", Num(h.typingMs, 2))
        .Note(Fmt("the same with %d keys typed during them, whose releases XInput tells the helper of", h.typed));
}

void StartupAndSize(const Results &r, Figures &f)
{
    // The start times are in microseconds. The ratio needs no unit, while the note and the median
    // figure divide by 1000 for milliseconds.
    double helper = Median(r.startHelper), empty = Median(r.startEmpty);
    f.Add("linux_startup_vs_empty", Num(helper / empty, 3))
        .Note(Fmt("from its start to its answer to the first command written at once: helper %s ms, an empty program "
                  "that opens the display and answers a line %s ms, medians of %d each, in turns",
                  Shown(helper / 1000).c_str(), Shown(empty / 1000).c_str(), r.scale.starts));
    f.Add("linux_size_kb", Group({{"helper", Num(r.helperKb, 1)}, {"empty", Num(r.emptyKb, 1)}}))
        .Note("build/linux/bin/main2 as the linux preset builds it, and the empty program beside it");
    f.Add("linux_startup_median_ms", Group({{"helper", Num(helper / 1000)}, {"empty", Num(empty / 1000)}}));
}

void Measurements(const Results &r, Figures &f)
{
    f.Add("linux_p50_us", BySeries(r, &Latency::P50));
    f.Add("linux_p99_us", BySeries(r, &Latency::P99));
    // As in the Node.js press figures, the part after the callback is the p50 less this median, so
    // the node members of the split add up to the release p50.
    double upToCallback = Median(r.nodeUp.toStampUs);
    f.Add("linux_release_split_p50_us", Group({{"floor_up", Num(r.floorUp.P50(), 0)},
                                               {"helper_up_to_line", Num(r.helperUp.P50(), 0)},
                                               {"node_up_to_callback", Num(upToCallback, 0)},
                                               {"node_callback_to_line", Num(r.nodeUp.P50() - upToCallback, 0)}}));
    f.Add("linux_node_pipe_round_trip_us",
          Group({{"p50", Num(r.nodeEcho.P50(), 0)}, {"p99", Num(r.nodeEcho.P99(), 0)}}))
        .Note("Debian's node with no package echoing each line, in the Node.js design's slots");
}

}  // namespace

// No group reads what another has added, so the order of these calls decides only the order in
// which the figures are added.
Figures MakeFigures(const Results &r)
{
    Figures f;
    Presses(r, f);
    ReleaseFigures(r, f);
    Node(r, f);
    Hotkeys(r, f);
    Portal(r, f);
    Cpu(r, f);
    HoldFigures(r, f);
    StartupAndSize(r, f);
    Measurements(r, f);
    return f;
}

// The keys are those of linux_p50_us and linux_p99_us, so a series can be matched to its
// percentiles by name.
std::vector<Series> SeriesOf(const Results &r)
{
    std::vector<Series> all;
    for (const Timed &t : AllSeries(r))
        all.push_back({t.key, t.label, t.l->us});
    return all;
}

}  // namespace bench
