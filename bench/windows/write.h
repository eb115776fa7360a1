// The Windows run's figures, made from the results' fields, and its run
// file, windows.json, which the report step reads.
#pragma once

#include "bench.h"
#include "figures.h"

namespace bench {

Figures MakeFigures(const Results &r);

// The groups of figures, in the order the catalogue lists them, each in the
// file its phases' concern names.
void PressFigures(const Results &r, Figures &f);    // press_figures.cpp
void CostFigures(const Results &r, Figures &f);     // cost_figures.cpp
void HotkeysFigures(const Results &r, Figures &f);  // hotkeys_figures.cpp

// windows.json in the results' output folder; false if it could not be written.
bool WriteRun(const Results &r, double minutes);

}  // namespace bench
