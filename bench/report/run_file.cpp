// A run's file: each value with its type, so that the report shows it as the
// run made it: {"number": x, "digits": d} (x null when not measured),
// {"text": t}, or {"group": {member: value, ...}} in the members' order.
#include "run_file.h"

#include <stdio.h>

#include <nlohmann/json.hpp>

namespace bench {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN, so null stands for it in the file, and NumberOf turns null, or anything else
// that is not a number, back into NaN.
Json NumberOrNull(double v) { return isnan(v) ? Json(nullptr) : Json(v); }
double NumberOf(const Json &j) { return j.is_number() ? j.get<double>() : NAN; }

Json Typed(const Value &v)
{
    // A group without members does not count as one and is written as a number that was not
    // measured. Members sharing a name would end as one, with the last value.
    if (v.IsGroup()) {
        Json members = Json::object();
        for (const auto &m : v.members)
            members[m.first] = Typed(m.second);
        return {{"group", members}};
    }
    if (v.isText)
        return {{"text", v.text}};
    return {{"number", NumberOrNull(v.num)}, {"digits", v.digits}};
}

// The inverse of Typed: the key that is present tells the kind. With none of the three, at()
// throws, which ReadRun reports as its reason.
Value Untyped(const Json &j)
{
    if (j.contains("group")) {
        Members m;
        // The ordered JSON type hands the members back as the file has them, which keeps the order
        // the tables show.
        for (const auto &member : j.at("group").items())
            m.push_back({member.key(), Untyped(member.value())});
        return Group(m);
    }
    if (j.contains("text"))
        return Text(j.at("text").get<std::string>());
    return Num(NumberOf(j.at("number")), j.at("digits").get<int>());
}

}  // namespace

std::string RunJson(const Run &run)
{
    Json figures = Json::array();
    for (const Figure &f : run.figures.list)
        figures.push_back(
            {{"name", f.name}, {"value", Typed(f.value)}, {"goal_on", NumberOrNull(f.goalValue)}, {"note", f.note}});
    Json series = Json::array();
    for (const Series &s : run.series) {
        Json us = Json::array();
        // Press times are kept as whole numbers, 1234.6 as 1235, and a missed press as null, so
        // its place in the series is not lost.
        for (double t : s.us)
            us.push_back(isnan(t) ? Json(nullptr) : Json(llround(t)));
        series.push_back({{"key", s.key}, {"label", s.label}, {"us", us}});
    }
    Json byN = Json::array();
    for (const AtN &at : run.byN)
        byN.push_back({{"n", at.n},
                       {"register_all_ms", NumberOrNull(at.registerMs)},
                       {"private_kb", NumberOrNull(at.privateKb)},
                       {"peak_kb", NumberOrNull(at.peakKb)},
                       {"helpers", NumberOrNull(at.helpers)}});
    Json j = {{"platform", run.platform},
              {"title", run.title},
              {"machine", run.machine},
              {"date", run.date},
              {"commit", run.commit},
              {"quick", run.quick},
              {"run_minutes", NumberOrNull(run.minutes)},
              {"about", run.about},
              {"figures", figures},
              {"series", series},
              {"by_n_about", run.byNAbout},
              {"by_n", byN},
              {"problems", run.problems}};
    // A path in a problem may be in the ANSI code page rather than UTF-8.
    return j.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Fills `run` as it reads and appends to its lists, so the caller should pass a fresh Run and drop
// it when the answer is false, as it may be half filled.
bool ReadRun(const std::string &text, Run &run, std::string &why)
{
    // Text that does not parse, a missing key and a value of the wrong type all throw from the
    // library, so one handler below covers them.
    try {
        Json j = Json::parse(text);
        run.platform = j.at("platform").get<std::string>();
        run.title = j.at("title").get<std::string>();
        run.machine = j.at("machine").get<std::string>();
        run.date = j.at("date").get<std::string>();
        run.commit = j.at("commit").get<std::string>();
        run.quick = j.at("quick").get<bool>();
        run.minutes = NumberOf(j.at("run_minutes"));
        run.about = j.at("about").get<std::string>();
        for (const Json &f : j.at("figures")) {
            std::string name = f.at("name").get<std::string>();
            // Checked before Add(), which would end the whole program over an unknown name instead
            // of giving a reason.
            const Entry *e = Find(name);
            if (!e || run.platform != e->platform) {
                why = "a figure " + name + " that the catalogue does not list for " + run.platform;
                return false;
            }
            Figure &x = run.figures.Add(name, Untyped(f.at("value")));
            // The stored goal number replaces the one Add() took from the value, since for a goal
            // on one part of a figure the value alone does not tell it.
            x.On(NumberOf(f.at("goal_on"))).Note(f.at("note").get<std::string>());
        }
        for (const Json &s : j.at("series")) {
            Series x{s.at("key").get<std::string>(), s.at("label").get<std::string>(), {}};
            for (const Json &t : s.at("us"))
                x.us.push_back(NumberOf(t));
            run.series.push_back(x);
        }
        run.byNAbout = j.at("by_n_about").get<std::string>();
        for (const Json &a : j.at("by_n"))
            run.byN.push_back({a.at("n").get<int>(), NumberOf(a.at("register_all_ms")), NumberOf(a.at("private_kb")),
                               NumberOf(a.at("peak_kb")), NumberOf(a.at("helpers"))});
        run.problems = j.at("problems").get<std::vector<std::string>>();
    } catch (const nlohmann::json::exception &e) {
        why = e.what();
        return false;
    }
    return true;
}

// For N of 1, 8 and 32 with values 10, 24 and 72 the sums are 41, 106, 1089 and 2506, so the slope
// is (7518 - 4346) / (3267 - 1681) = 2. It takes at least two different N: with one, or none, it
// is 0 / 0, NaN.
double PerHotkey(const std::vector<AtN> &at, double AtN::*of)
{
    double n = (double)at.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const AtN &a : at) {
        sx += a.n;
        sy += a.*of;
        sxx += (double)a.n * a.n;
        sxy += a.n * (a.*of);
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

bool ReadFileText(const std::string &path, std::string &text)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    text.clear();
    char buf[65536];
    size_t n;
    // fread gives 0 both at the end and on an error, so ferror has to tell them apart before the
    // file is closed.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool WriteFileText(const std::string &path, const std::string &text)
{
    // Binary mode keeps line ends as they are on Windows too; a file already there is replaced.
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing flushes what is still buffered and can fail even after a full fwrite. It comes first
    // in the condition so that the file is closed after a short write as well.
    return fclose(f) == 0 && ok;
}

}  // namespace bench
