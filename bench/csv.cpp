// The CSVs the charts are drawn from: latency.gp's and hotkeys.gp's.
#include "report.h"

namespace bench {

namespace {

std::string Field(double v, int digits) { return isnan(v) ? std::string() : Fmt("%.*f", digits, v); }

}  // namespace

// Long format: design, press, µs; a missed press has no time. The rows
// "p50" and "p99" are the figures' own.
std::string LatencyCsv(const Results &r)
{
    std::string csv = "design,press,us\n";
    for (const Series &s : PressSeries(r)) {
        csv += Fmt("%s,p50,%s\n", s.key, Field(s.press->P50(), 0).c_str());
        csv += Fmt("%s,p99,%s\n", s.key, Field(s.press->P99(), 0).c_str());
        for (size_t i = 0; i < s.press->us.size(); ++i)
            csv += Fmt("%s,%d,%s\n", s.key, (int)i + 1, Field(s.press->us[i], 0).c_str());
    }
    return csv;
}

// By N: the time to register all, the helpers behind them and their memory.
std::string HotkeysCsv(const Results &r)
{
    std::string csv = "n,register_all_ms,private_kb,peak_working_set_kb,helpers\n";
    for (const HotkeysAt &at : r.hotkeys.at)
        csv += Fmt("%d,%s,%s,%s,%s\n", at.n, Field(at.registerMs, 1).c_str(), Field(at.privateKb, 0).c_str(),
                   Field(at.peakWorkingSetKb, 0).c_str(), Field(at.helpers, 0).c_str());
    return csv;
}

}  // namespace bench
