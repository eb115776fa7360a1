// The figures: one list made from the results' fields, from which the table
// in results.md and results.json are both written, so they never disagree.
#pragma once

#include "bench.h"

#include <utility>

namespace bench {

// A number to its digits (NaN: not measured), a text, or named members in
// order, each a value of its own.
struct Value {
    double num = NAN;
    int digits = 2;
    std::string text;
    bool isText = false;
    std::vector<std::pair<std::string, Value>> members;
    bool IsGroup() const { return !members.empty(); }
    // Whether anything in it was measured.
    bool Measured() const;
};
using Members = std::vector<std::pair<std::string, Value>>;
Value Num(double v, int digits = 2);
Value Text(const std::string &text);
Value Group(Members members);

// The goal value ≤ limit; `on` names the part of the figure it is on.
struct Goal {
    double value = NAN, limit = 0;
    std::string on;
    // 1 met, 0 missed, -1 not measured.
    int Met() const;
    std::string Shown() const;
};

struct Figure {
    std::string name;
    Value value;
    bool absolute = false;  // a measurement behind the ratios, not a ratio
    bool hasGoal = false;
    Goal goal;
    std::string note;

    // A goal on the figure's own number.
    Figure &AtMost(double limit);
    // A goal on one part of it.
    Figure &AtMost(double limit, double value, const std::string &on);
    Figure &Note(const std::string &n);
};

struct Figures {
    std::vector<Figure> list;
    Figure &Add(const std::string &name, Value v);
    Figure &Measurement(const std::string &name, Value v);
};

// A number as the table shows it; — when it was not measured.
std::string Shown(double v, int digits = 2);

Figures MakeFigures(const Results &r);

// The groups of figures, in the order the table lists them, each in the
// file its phases' concern names.
void PressFigures(const Results &r, Figures &f);    // press_figures.cpp
void CostFigures(const Results &r, Figures &f);     // cost_figures.cpp
void HotkeysFigures(const Results &r, Figures &f);  // hotkeys_figures.cpp

}  // namespace bench
