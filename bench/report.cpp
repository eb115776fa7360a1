#include "report.h"

#include "usage.h"

#include <nlohmann/json.hpp>

#include <stdio.h>

namespace bench {

namespace {

using Json = nlohmann::ordered_json;

// A number to its figure's digits, as the table shows it; null when not measured.
Json JsonPart(const Part &p)
{
    if (p.isText)
        return p.text;
    if (isnan(p.num))
        return nullptr;
    if (p.digits == 0)
        return (long long)llround(p.num);
    double scale = pow(10, p.digits);
    return round(p.num * scale) / scale;
}

// A figure's value: the number, or an object of its parts ("a.b" keys nest).
Json JsonValue(const Figure &f)
{
    if (f.parts.size() == 1 && f.parts[0].key.empty())
        return JsonPart(f.parts[0]);
    Json out = Json::object();
    for (const Part &p : f.parts) {
        size_t dot = p.key.find('.');
        if (dot == std::string::npos)
            out[p.key] = JsonPart(p);
        else
            out[p.key.substr(0, dot)][p.key.substr(dot + 1)] = JsonPart(p);
    }
    return out;
}

std::string JsonText(const Results &r, const Figures &f, double minutes)
{
    Json j = {{"machine", r.options.machine}, {"date", r.date}, {"platform", Platform()}, {"quick", gScale > 1}};
    Json absolute = Json::object();
    for (const Figure &x : f.list)
        (x.absolute ? absolute : j)[x.name] = JsonValue(x);
    j["absolute"] = absolute;
    j["problems"] = r.problems;
    j["cpu_source"] = CpuSource();
    j["run_minutes"] = round(minutes * 10) / 10;
    // A path in a problem may be in the ANSI code page rather than UTF-8.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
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

// The hotkeys phase by N, as hotkeys.csv has it for the chart.
struct ByN {
    std::string n;
    double registerMs, privateKb, peakKb;
};

std::vector<ByN> HotkeysByN(const Figures &f)
{
    const Figure &ms = f.Get("register_all_ms"), &kb = f.Get("hotkeys_memory_kb");
    std::vector<ByN> rows;
    for (const char *n : {"1", "8", "32"}) {
        std::string key = std::string("n") + n;
        rows.push_back({n, ms.Value(key), kb.Value("private." + key), kb.Value("peak_working_set." + key)});
    }
    return rows;
}

std::string HotkeysMarkdown(const Figures &f)
{
    std::string md = Fmt("\n## Several hotkeys\n\nOne Node.js app on the npm package registers N hotkeys at once with "
                         "Promise.all, each a different combination and a helper of its own: the time until every "
                         "promise resolved, median of %d round%s, and the memory of the N helpers summed, right after "
                         "they registered. With all 32 held, each is pressed in turn, %d presses in all.\n\n",
                         HotkeyRounds(), HotkeyRounds() > 1 ? "s" : "", HotkeyPresses());
    md += "![register_all_ms and the helpers' memory against N](hotkeys.svg)\n\n";
    md += "| N | register_all_ms | private KiB | peak working set KiB |\n|---|---|---|---|\n";
    for (const ByN &row : HotkeysByN(f))
        md += Fmt("| %s | %s | %s | %s |\n", row.n.c_str(), Shown(row.registerMs, 1).c_str(),
                  Shown(row.privateKb, 0).c_str(), Shown(row.peakKb, 0).c_str());
    const Figure &kb = f.Get("hotkeys_memory_kb");
    md += Fmt("| one more |  | %s | %s |\n", Shown(kb.Value("private.per_hotkey"), 0).c_str(),
              Shown(kb.Value("peak_working_set.per_hotkey"), 0).c_str());
    return md;
}

std::string Markdown(const Results &r, const Figures &f, double minutes)
{
    std::string md = "# Benchmarks: the helper side by side\n\n";
    md += Fmt("Machine: %s  \nPlatform: %s  \nDate: %s  \nRun: %.1f minutes%s\n\n", r.options.machine.c_str(),
              Platform().c_str(), r.date.c_str(), minutes,
              gScale > 1 ? " (--quick: a tenth of everything, not for keeping)" : "");
    md += Fmt("Presses: %d of Ctrl+key per design, one every %.0f ms, each held %.0f ms, after a press held until it "
              "was answered; the pipe floor's round trips run in the floor's slots, node's echo in the Node.js "
              "design's. Start-up: median of %d starts each, in turns. CPU: %s, in clock ticks of the platform; idle "
              "over %lu s, typing over %d keystrokes of other keys at %.0f a second, each design running alone. A "
              "figure shown as — was not measured: see what happened, below.\n\n",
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
    md += HotkeysMarkdown(f);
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

// What hotkeys.gp draws: by N, the time to register all and the memory.
std::string HotkeysCsv(const Figures &f)
{
    auto field = [](double v, int digits) { return isnan(v) ? std::string() : Fmt("%.*f", digits, v); };
    std::string csv = "n,register_all_ms,private_kb,peak_working_set_kb\n";
    for (const ByN &row : HotkeysByN(f))
        csv += row.n + "," + field(row.registerMs, 1) + "," + field(row.privateKb, 0) + "," + field(row.peakKb, 0) +
               "\n";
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

}  // namespace

bool WriteResults(const Results &r, const Figures &f, double minutes)
{
    std::string base = r.options.outDir + "/";
    return WriteFileText(base + "results.json", JsonText(r, f, minutes)) &&
           WriteFileText(base + "results.md", Markdown(r, f, minutes)) &&
           WriteFileText(base + "latency.csv", Csv(r, f)) && WriteFileText(base + "hotkeys.csv", HotkeysCsv(f));
}

}  // namespace bench
