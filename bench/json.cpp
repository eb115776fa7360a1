// results.json: the figures, each value nested as its members are, the
// measurements behind the ratios under "absolute", and every goal.
#include "report.h"

#include <nlohmann/json.hpp>

namespace bench {

namespace {

using JsonValue = nlohmann::ordered_json;

// A number to its digits, as the table shows it; null when not measured.
JsonValue Of(const Value &v)
{
    if (v.IsGroup()) {
        JsonValue out = JsonValue::object();
        for (const auto &m : v.members)
            out[m.first] = Of(m.second);
        return out;
    }
    if (v.isText)
        return v.text;
    if (isnan(v.num))
        return nullptr;
    if (v.digits == 0)
        return (long long)llround(v.num);
    double scale = pow(10, v.digits);
    return round(v.num * scale) / scale;
}

JsonValue MetOf(const Goal &g)
{
    int met = g.Met();
    return met < 0 ? JsonValue(nullptr) : JsonValue(met == 1);
}

}  // namespace

std::string Json(const Results &r, const Figures &f, double minutes)
{
    JsonValue j = {
        {"machine", r.options.machine}, {"date", r.date}, {"platform", Platform()}, {"quick", r.scale.quick}};
    JsonValue absolute = JsonValue::object(), goals = JsonValue::object();
    for (const Figure &x : f.list) {
        (x.absolute ? absolute : j)[x.name] = Of(x.value);
        if (x.hasGoal)
            goals[x.name] = {{"on", x.goal.on}, {"at_most", x.goal.limit}, {"met", MetOf(x.goal)}};
    }
    j["absolute"] = absolute;
    j["goals"] = goals;
    j["problems"] = r.problems;
    j["cpu_source"] = r.cpu.Source();
    j["run_minutes"] = round(minutes * 10) / 10;
    // A path in a problem may be in the ANSI code page rather than UTF-8.
    return j.dump(2, ' ', false, JsonValue::error_handler_t::replace) + "\n";
}

}  // namespace bench
