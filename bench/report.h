// Writing the run out: results.json, results.md, and latency.csv and
// hotkeys.csv for the charts, all from the one list of figures.
#pragma once

#include "figures.h"

namespace bench {

// False if a file could not be written.
bool WriteResults(const Results &r, const Figures &f, double minutes);

}  // namespace bench
