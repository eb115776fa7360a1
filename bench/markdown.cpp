// results.md: how the run was made, the table of figures with their goals,
// the measurements behind them, the hotkeys by N, and what went wrong.
#include "report.h"

namespace bench {

namespace {

// A value as the table shows it: a number, or "key value, ..." with a group
// among its members as "key: ...; ...".
std::string Cell(const Value &v)
{
    // A plain value ends the recursion: text goes in as it is, a number with the digits the value
    // carries.
    if (!v.IsGroup())
        return v.isText ? v.text : Shown(v.num, v.digits);
    std::string out;
    // Remembers whether the member before was a group, because the separator depends on both
    // neighbours.
    bool lastGroup = false;
    for (const auto &m : v.members) {
        bool group = m.second.IsGroup();
        // A semicolon stands on either side of a group and a comma between plain members, so that
        // a reader sees where a group ends. Members a 1, b 2, a group g of x 3 and y 4, then c 5
        // come out as "a 1, b 2; g: x 3, y 4; c 5": c gets its semicolon from lastGroup.
        if (!out.empty())
            out += group || lastGroup ? "; " : ", ";
        out += m.first + (group ? ": " : " ") + Cell(m.second);
        lastGroup = group;
    }
    return out;
}

// A note built from figures that were not measured would only repeat "—".
std::string NoteOf(const Figure &f) { return f.value.Measured() ? f.note : "not measured: see what happened, below"; }

std::string Header(const Results &r, double minutes)
{
    const Scale &s = r.scale;
    std::string md = "# Benchmarks: the helper side by side\n\n";
    // The two blanks before a line's end are Markdown's hard line break; without them machine,
    // platform, date and run would flow together into one paragraph.
    md += Fmt("Machine: %s  \nPlatform: %s  \nDate: %s  \nRun: %.1f minutes%s\n\n", r.options.machine.c_str(),
              Platform().c_str(), r.date.c_str(), minutes,
              s.quick ? " (--quick: a tenth of everything, not for keeping)" : "");
    // The values follow the order of the placeholders. idleMs is divided as a whole number and
    // printed with %lu, so its type has to stay an unsigned long; the paces are in µs and shown in
    // ms.
    md += Fmt("Presses: %d of Ctrl+key per design, one every %.0f ms, each held %.0f ms, after a press held until it "
              "was answered; the pipe floor's round trips run in the floor's slots, node's echo in the Node.js "
              "design's. The helper is main2.exe holding one hotkey; serve is main2.exe --serve, the form the "
              "package runs, holding one on the bench's pipe. Start-up: median of %d starts each, in turns. CPU: %s, "
              "in clock ticks of the platform; idle over %lu s, typing over %d keystrokes of other keys at %.0f a "
              "second, each design running alone. A figure shown as — was not measured: see what happened, "
              "below.\n\n",
              s.presses, kPaceUs / 1000, kHoldUs / 1000, s.starts, r.cpu.Source(), s.idleMs / 1000, s.typed,
              1e6 / kTypePaceUs);
    return md;
}

// Goes through the one list twice, split by the absolute flag, so each figure lands in exactly one
// of the two tables and keeps the list's order there.
std::string Tables(const Figures &f)
{
    std::string md = "![Press latency, cumulative distribution of each design](latency.svg)\n\n";
    // The header, the dashes under it and the rows below must agree on five columns. Cells are
    // pasted in as they are, so a name or note must not hold a "|", which would start another
    // cell.
    md += "| figure | value | goal | met | notes |\n|---|---|---|---|---|\n";
    for (const Figure &x : f.list) {
        if (x.absolute)
            continue;
        // Met has three outcomes here: 1 is yes, 0 is a bold no, and anything else is a dash for a
        // goal that could not be judged. A figure without a goal leaves the cell empty, which
        // keeps it apart from the dash.
        const char *met = !x.hasGoal ? "" : x.goal.Met() == 1 ? "yes" : x.goal.Met() == 0 ? "**no**" : "—";
        md += Fmt("| %s | %s | %s | %s | %s |\n", x.name.c_str(), Cell(x.value).c_str(),
                  x.hasGoal ? x.goal.Shown().c_str() : "", met, NoteOf(x).c_str());
    }
    // The line break in front makes an empty line, which ends the first table; without it this
    // sentence would be read as one more row.
    md += "\nThe measurements behind the ratios:\n\n| measurement | value | notes |\n|---|---|---|\n";
    for (const Figure &x : f.list)
        if (x.absolute)
            md += Fmt("| %s | %s | %s |\n", x.name.c_str(), Cell(x.value).c_str(), NoteOf(x).c_str());
    return md;
}

std::string HotkeysByN(const Results &r)
{
    const Hotkeys &h = r.hotkeys;
    int rounds = r.scale.hotkeyRounds;
    std::string md = Fmt("\n## Several hotkeys\n\nOne Node.js app on the npm package registers N hotkeys at once "
                         "with Promise.all, each a different combination, all held by one helper: the time until "
                         "every promise resolved, the helper processes behind them and the helper's memory right "
                         "after they registered, median of %d round%s. With all %d held, each is pressed in turn, "
                         "%d presses in all.\n\n",
                         rounds, rounds > 1 ? "s" : "", kMostHotkeys, r.scale.hotkeyPresses);
    md += "![register_all_ms and the helper's memory against N](hotkeys.svg)\n\n";
    md += "| N | register_all_ms | helpers | private KiB | peak working set KiB |\n|---|---|---|---|---|\n";
    for (const HotkeysAt &at : h.at)
        md += Fmt("| %d | %s | %s | %s | %s |\n", at.n, Shown(at.registerMs, 1).c_str(), Shown(at.helpers, 0).c_str(),
                  Shown(at.privateKb, 0).c_str(), Shown(at.peakWorkingSetKb, 0).c_str());
    // The pointer to member picks the column, so one PerHotkey serves both memory figures. The two
    // empty cells keep the row at five columns, as the time and the number of helpers have no
    // figure for one more hotkey.
    md += Fmt("| one more |  |  | %s | %s |\n", Shown(h.PerHotkey(&HotkeysAt::privateKb), 0).c_str(),
              Shown(h.PerHotkey(&HotkeysAt::peakWorkingSetKb), 0).c_str());
    return md;
}

// Written even when nothing went wrong, because the header and the notes of unmeasured figures
// send the reader to it.
std::string Problems(const Results &r)
{
    std::string md = "\nWhat happened: ";
    if (r.problems.empty())
        return md + "every phase ran to its end.\n";
    // A list needs an empty line before it to be set apart from the sentence that leads in.
    md += "\n\n";
    for (const std::string &p : r.problems)
        md += "- " + p + "\n";
    return md;
}

}  // namespace

// The order of the parts matters: the header and NoteOf say "below" of what Problems writes, so it
// stays last. HotkeysByN and Problems each open with a line break, which closes the table that the
// part before them ends in.
std::string Markdown(const Results &r, const Figures &f, double minutes)
{
    return Header(r, minutes) + Tables(f) + HotkeysByN(r) + Problems(r);
}

}  // namespace bench
