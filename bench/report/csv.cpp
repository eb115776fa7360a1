// The CSVs the charts are drawn from: latency.gp's and hotkeys.gp's.
#include "report.h"

namespace bench {

namespace {

std::string Field(double v, int digits) { return isnan(v) ? std::string() : Fmt("%.*f", digits, v); }

// gnuplot splits a field at every comma, quoted or not.
std::string Plain(std::string s)
{
    for (char &c : s)
        if (c == ',')
            c = ';';
    return s;
}

}  // namespace

// Long format: platform, design, press, µs; a missed press has no time. The
// rows "p50" and "p99" are the figures' own.
std::string LatencyCsv(const std::vector<Run> &runs)
{
    std::string csv = "platform,design,press,us\n";
    for (const Run &run : runs)
        for (const Series &s : run.series) {
            const char *p = run.platform.c_str(), *key = s.key.c_str();
            csv += Fmt("%s,%s,p50,%s\n", p, key, Field(Percentile(s.us, 0.50), 0).c_str());
            csv += Fmt("%s,%s,p99,%s\n", p, key, Field(Percentile(s.us, 0.99), 0).c_str());
            for (size_t i = 0; i < s.us.size(); ++i)
                csv += Fmt("%s,%s,%d,%s\n", p, key, (int)i + 1, Field(s.us[i], 0).c_str());
        }
    return csv;
}

// Each series in the order its chart shows them, with the name it gives it.
std::string SeriesCsv(const std::vector<Run> &runs)
{
    std::string csv = "platform,design,label\n";
    for (const Run &run : runs)
        for (const Series &s : run.series)
            csv += Fmt("%s,%s,%s\n", run.platform.c_str(), s.key.c_str(), Plain(s.label).c_str());
    return csv;
}

// By N: the time to register all, the helper's memory, the helpers behind them.
std::string HotkeysCsv(const std::vector<Run> &runs)
{
    std::string csv = "platform,n,register_all_ms,private_kb,peak_kb,helpers\n";
    for (const Run &run : runs)
        for (const AtN &at : run.byN)
            csv += Fmt("%s,%d,%s,%s,%s,%s\n", run.platform.c_str(), at.n, Field(at.registerMs, 1).c_str(),
                       Field(at.privateKb, 0).c_str(), Field(at.peakKb, 0).c_str(), Field(at.helpers, 0).c_str());
    return csv;
}

}  // namespace bench
