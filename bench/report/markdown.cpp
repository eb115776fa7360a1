// results.md: the goals of every platform at a glance, then each platform's
// run: how it was made, its figures with their goals, the measurements
// behind them, its hotkeys by N, and what went wrong.
#include "report.h"

namespace bench {

namespace {

// A value as the table shows it: a number, or "key value, ..." with a group
// among its members as "key: ...; ...".
std::string Cell(const Value &v)
{
    if (!v.IsGroup())
        return v.isText ? v.text : Shown(v.num, v.digits);
    std::string out;
    bool lastGroup = false;
    for (const auto &m : v.members) {
        bool group = m.second.IsGroup();
        // A semicolon goes on both sides of a group, a comma between two plain members: a, b, a
        // group g of c, then d, each 1, read "a 1, b 1; g: c 1; d 1".
        if (!out.empty())
            out += group || lastGroup ? "; " : ", ";
        out += m.first + (group ? ": " : " ") + Cell(m.second);
        lastGroup = group;
    }
    return out;
}

// A note built from figures that were not measured would only repeat "—".
std::string NoteOf(const Figure &f) { return f.value.Measured() ? f.note : "not measured: see what happened, below"; }

const char *MetShown(const Figure &f)
{
    if (!f.entry().hasGoal)
        return "";
    // Met() gives -1 when the goal's number was not measured, which shows as a dash rather than as
    // a miss.
    int met = f.Met();
    return met == 1 ? "yes" : met == 0 ? "**no**" : "—";
}

// "n of m met", and which missed or were not measured.
std::string GoalsLine(const Run &r)
{
    int goals = 0, met = 0;
    std::string missed, unmeasured;
    for (const Figure &f : Listed(r)) {
        if (!f.entry().hasGoal)
            continue;
        ++goals;
        int m = f.Met();
        met += m == 1;
        // Of the three answers only 0 is a miss; -1 goes with the unmeasured. For a goal that was
        // met the choice falls on the second list too, but nothing is added to it.
        std::string &to = m == 0 ? missed : unmeasured;
        if (m != 1)
            to += (to.empty() ? "" : ", ") + f.name;
    }
    std::string line = Fmt("%d of %d met", met, goals);
    if (!missed.empty())
        line += "; missed: " + missed;
    if (!unmeasured.empty())
        line += "; not measured: " + unmeasured;
    return line;
}

std::string Summary(const std::vector<Run> &runs)
{
    std::string md = "# Benchmarks: the helper side by side, on each platform\n\n";
    md += "Each platform's bench runs on its own (Windows under Wine, Linux natively on an X server of its own) and "
          "writes its figures to a file of its own beside this one; this report is made from those files, each "
          "platform's under its heading with its machine, date and commit. The ratios are to references measured "
          "in the same run of the same platform.\n\n";
    md += "| platform | run | goals |\n|---|---|---|\n";
    // Goes by the catalogue's platforms rather than by the runs, so that a platform without a run
    // file still gets its row, marked as not run.
    for (const std::string &p : Platforms()) {
        const Run *run = nullptr;
        // With several runs of one platform the last one is shown here, though Markdown() writes a
        // section for each.
        for (const Run &r : runs)
            if (r.platform == p)
                run = &r;
        if (!run)
            md += Fmt("| %s | not run | |\n", p.c_str());
        else
            md += Fmt("| %s | %s, commit %s%s | %s |\n", run->title.c_str(), run->date.c_str(), run->commit.c_str(),
                      run->quick ? " (--quick)" : "", GoalsLine(*run).c_str());
    }
    return md;
}

std::string Header(const Run &r)
{
    std::string md = Fmt("\n## %s\n\n", r.title.c_str());
    // The two spaces before each line break are Markdown's hard break; without them the four lines
    // would flow into one paragraph.
    md += Fmt("Machine: %s  \nDate: %s  \nCommit: %s  \nRun: %s minutes%s\n\n", r.machine.c_str(), r.date.c_str(),
              r.commit.c_str(), Shown(r.minutes, 1).c_str(),
              r.quick ? " (--quick: a tenth of everything, not for keeping)" : "");
    return md + r.about + " A figure shown as — was not measured: see what happened, below.\n\n";
}

std::string Tables(const Run &r)
{
    // One list serves both tables, split by the entry's measurement flag, so each figure lands in
    // exactly one of them. Listed() also supplies the figures the run lacks, which then show a
    // dash and the "not measured" note.
    std::vector<Figure> listed = Listed(r);
    // The chart's file name is built from the platform's key, not from its title: "linux" links to
    // latency-linux.svg.
    std::string md = Fmt("![Press latency on %s, cumulative distribution of each design](latency-%s.svg)\n\n",
                         r.title.c_str(), r.platform.c_str());
    md += "| figure | value | goal | met | notes |\n|---|---|---|---|---|\n";
    for (const Figure &x : listed)
        if (!x.entry().measurement)
            md += Fmt("| %s | %s | %s | %s | %s |\n", x.name.c_str(), Cell(x.value).c_str(),
                      x.entry().GoalShown().c_str(), MetShown(x), NoteOf(x).c_str());
    md += "\nThe measurements behind the ratios:\n\n| measurement | value | notes |\n|---|---|---|\n";
    for (const Figure &x : listed)
        if (x.entry().measurement)
            md += Fmt("| %s | %s | %s |\n", x.name.c_str(), Cell(x.value).c_str(), NoteOf(x).c_str());
    return md;
}

// Only the columns the platform measures.
std::string ByN(const Run &r)
{
    // An empty description means the platform has no such table, so the heading and the chart link
    // are left out with it.
    if (r.byNAbout.empty())
        return "";
    struct Column {
        const char *head;
        // Which field of AtN the column reads, so that the loops below can treat the columns
        // alike.
        double AtN::*of;
        int digits;
        // Whether the last row gives a slope for this column.
        bool slope;
    };
    std::vector<Column> columns;
    for (const Column &c :
         {Column{"register_all_ms", &AtN::registerMs, 1, false}, Column{"helpers", &AtN::helpers, 0, false},
          Column{"private KiB", &AtN::privateKb, 0, true}, Column{"peak KiB", &AtN::peakKb, 0, true}}) {
        // A column stays if at least one N has a number for it; its other cells then show a dash.
        bool any = false;
        for (const AtN &at : r.byN)
            any = any || !isnan(at.*c.of);
        if (any)
            columns.push_back(c);
    }
    std::string md = "\n### Several hotkeys\n\n" + r.byNAbout + "\n\n";
    md += Fmt("![register_all_ms and the helper's memory against N](hotkeys-%s.svg)\n\n", r.platform.c_str());
    md += "| N |";
    // Starts with the cell for N and grows by one for each column along with the heading, because
    // a Markdown table needs as many rule cells as headings: three columns give four.
    std::string rule = "|---|";
    for (const Column &c : columns) {
        md += Fmt(" %s |", c.head);
        rule += "---|";
    }
    md += "\n" + rule + "\n";
    for (const AtN &at : r.byN) {
        md += Fmt("| %d |", at.n);
        for (const Column &c : columns)
            md += " " + Shown(at.*c.of, c.digits) + " |";
        md += "\n";
    }
    // The closing row holds the slope over N. Columns without one get an empty cell, which keeps
    // the later cells under their headings. A single NaN in a column makes its slope NaN, shown as
    // a dash.
    md += "| one more |";
    for (const Column &c : columns)
        md += c.slope ? " " + Shown(PerHotkey(r.byN, c.of), 0) + " |" : "  |";
    return md + "\n";
}

std::string Problems(const Run &r)
{
    std::string md = "\nWhat happened: ";
    if (r.problems.empty())
        return md + "every phase ran to its end.\n";
    // The blank line ends the paragraph, so that the problems are read as a list.
    md += "\n\n";
    for (const std::string &p : r.problems)
        md += "- " + p + "\n";
    return md;
}

}  // namespace

// The summary covers the catalogue's platforms, while the sections follow the order of `runs`,
// which the caller has to settle beforehand.
std::string Markdown(const std::vector<Run> &runs)
{
    std::string md = Summary(runs);
    for (const Run &r : runs)
        md += Header(r) + Tables(r) + ByN(r) + Problems(r);
    return md;
}

}  // namespace bench
