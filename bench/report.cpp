/*
 * Writes the run's four files in turn, each built as text first; the first failure stops the rest
 * and leaves the files already written in place.
 */
#include "report.h"

#include <stdio.h>

namespace bench {

namespace {

bool WriteFileText(const std::string &path, const std::string &text)
{
    // Binary mode keeps "\n" from becoming "\r\n" on Windows.
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fwrite(text.data(), 1, text.size(), f);
    // Closing flushes buffered text, so an error there also counts as failure.
    return fclose(f) == 0;
}

}  // namespace

bool WriteResults(const Results &r, const Figures &f, double minutes)
{
    std::string base = r.options.outDir + "/";
    return WriteFileText(base + "results.json", Json(r, f, minutes)) &&
           WriteFileText(base + "results.md", Markdown(r, f, minutes)) &&
           WriteFileText(base + "latency.csv", LatencyCsv(r)) && WriteFileText(base + "hotkeys.csv", HotkeysCsv(r));
}

}  // namespace bench
