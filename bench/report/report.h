// The report: results.md, results.json and the CSVs the charts are drawn
// from, all from the runs' files, each platform's figures under its name.
#pragma once

#include "run_file.h"

namespace bench {

std::string Markdown(const std::vector<Run> &runs);  // markdown.cpp
std::string Json(const std::vector<Run> &runs);      // json.cpp
// csv.cpp: latency.csv, each timed press; latency_series.csv, what each
// series is; hotkeys.csv, by N.
std::string LatencyCsv(const std::vector<Run> &runs);
std::string SeriesCsv(const std::vector<Run> &runs);
std::string HotkeysCsv(const std::vector<Run> &runs);

// The platforms the catalogue knows, in its order.
std::vector<std::string> Platforms();

// Every figure the catalogue lists for the run's platform, in its order: the
// run's own, or one not measured where the run has none of that name.
std::vector<Figure> Listed(const Run &run);

}  // namespace bench
