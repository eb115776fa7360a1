// results.json: under each platform's name its run's figures, each value
// nested as its members are, the measurements behind the ratios under
// "absolute", every goal, and what went wrong.
#include "report.h"

#include <nlohmann/json.hpp>

namespace bench {

namespace {

using JsonValue = nlohmann::ordered_json;

// A number to its digits, as the tables show it; null when not measured.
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

JsonValue MetOf(const Figure &f)
{
    int met = f.Met();
    return met < 0 ? JsonValue(nullptr) : JsonValue(met == 1);
}

JsonValue PlatformJson(const Run &r)
{
    JsonValue j = {{"title", r.title},   {"machine", r.machine}, {"date", r.date},
                   {"commit", r.commit}, {"quick", r.quick},     {"run_minutes", round(r.minutes * 10) / 10}};
    JsonValue absolute = JsonValue::object(), goals = JsonValue::object();
    for (const Figure &x : Listed(r)) {
        const Entry &e = x.entry();
        (e.measurement ? absolute : j)[x.name] = Of(x.value);
        if (e.hasGoal)
            goals[x.name] = {{"on", e.on}, {"at_most", e.limit}, {"met", MetOf(x)}};
    }
    j["absolute"] = absolute;
    j["goals"] = goals;
    j["problems"] = r.problems;
    return j;
}

}  // namespace

std::string Json(const std::vector<Run> &runs)
{
    JsonValue j = JsonValue::object();
    for (const Run &r : runs)
        j[r.platform] = PlatformJson(r);
    return j.dump(2, ' ', false, JsonValue::error_handler_t::replace) + "\n";
}

}  // namespace bench
