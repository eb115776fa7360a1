// The report step, built natively: reads the run files that each platform's
// bench wrote (windows.json under Wine, linux.json natively) and writes
// results.md, results.json, latency.csv, latency_series.csv and hotkeys.csv
// into OUTPUT_DIR; latency.gp and hotkeys.gp draw each platform's charts
// from the CSVs.
//   bench_report OUTPUT_DIR RUN_FILE...
#include "report.h"

#include <stdio.h>

using namespace bench;

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bench_report OUTPUT_DIR RUN_FILE...\n");
        return 2;
    }
    std::vector<Run> read;
    for (int i = 2; i < argc; ++i) {
        std::string text, why;
        Run run;
        if (!ReadFileText(argv[i], text)) {
            fprintf(stderr, "bench_report: could not read %s\n", argv[i]);
            return 1;
        }
        if (!ReadRun(text, run, why)) {
            fprintf(stderr, "bench_report: %s is not a run file: %s\n", argv[i], why.c_str());
            return 1;
        }
        read.push_back(run);
    }
    // In the catalogue's order of the platforms, whatever the order given.
    std::vector<Run> runs;
    for (const std::string &p : Platforms())
        for (const Run &r : read)
            if (r.platform == p)
                runs.push_back(r);
    std::string dir = std::string(argv[1]) + "/";
    const std::pair<const char *, std::string> files[] = {
        {"results.md", Markdown(runs)},          {"results.json", Json(runs)},      {"latency.csv", LatencyCsv(runs)},
        {"latency_series.csv", SeriesCsv(runs)}, {"hotkeys.csv", HotkeysCsv(runs)},
    };
    for (const auto &f : files)
        if (!WriteFileText(dir + f.first, f.second)) {
            fprintf(stderr, "bench_report: could not write %s%s\n", dir.c_str(), f.first);
            return 1;
        }
    return 0;
}
