// What one platform's run hands the report: its figures, typed, the press
// times its chart is drawn from, its hotkeys by N and what went wrong, as a
// JSON file of its own (windows.json, linux.json in the results folder). The
// run writes it, under Wine or natively; the report step reads every one.
#pragma once

#include "figures.h"

namespace bench {

// One series of timed presses: NaN for a press that was not answered.
struct Series {
    std::string key, label;
    std::vector<double> us;
};

// One N of the hotkeys by N: NaN where the platform does not measure it.
struct AtN {
    int n = 0;
    double registerMs = NAN, privateKb = NAN, peakKb = NAN, helpers = NAN;
};

// What one more hotkey adds: the least-squares slope over N.
double PerHotkey(const std::vector<AtN> &at, double AtN::*of);

struct Run {
    std::string platform;  // as the catalogue names it: "windows", "linux"
    std::string title;     // the platform as the report heads it
    std::string machine, date, commit;
    bool quick = false;
    double minutes = NAN;
    std::string about;  // how the run was made, in Markdown
    Figures figures;
    std::vector<Series> series;
    std::string byNAbout;  // how the hotkeys by N were made; none: no such table
    std::vector<AtN> byN;
    std::vector<std::string> problems;
};

std::string RunJson(const Run &run);
// False, with why, for a file that is not a run the catalogue knows.
bool ReadRun(const std::string &text, Run &run, std::string &why);

// The whole of a file; false if it could not be read or written.
bool ReadFileText(const std::string &path, std::string &text);
bool WriteFileText(const std::string &path, const std::string &text);

}  // namespace bench
