// Writing the run out, into the results folder: results.json and the table
// of results.md from the one list of figures; the rest of results.md and
// the CSVs that the .gp files draw from the results' fields.
#pragma once

#include "figures.h"

namespace bench {

std::string Json(const Results &r, const Figures &f, double minutes);      // json.cpp
std::string Markdown(const Results &r, const Figures &f, double minutes);  // markdown.cpp
// csv.cpp: latency.csv, each timed press; hotkeys.csv, by N.
std::string LatencyCsv(const Results &r);
std::string HotkeysCsv(const Results &r);

// The four files in the results' output folder; false if one could not be written.
bool WriteResults(const Results &r, const Figures &f, double minutes);

}  // namespace bench
