// The figures: one list, from which every output is written, so that the
// table, the JSON and the charts never disagree.
#pragma once

#include "bench.h"

namespace bench {

// One value of a figure: a number (NaN: not measured) or a text. A key
// "a.b" nests b in a.
struct Part {
    std::string key;
    double num = NAN;
    int digits = 2;
    std::string text;
    bool isText = false;
};

Part Num(const std::string &key, double v, int digits = 2);
Part Text(const std::string &key, const std::string &text);

struct Figure {
    std::string name;
    std::vector<Part> parts;  // one with no key for a single value
    bool absolute = false;    // a measurement behind the ratios, not a ratio
    bool hasGoal = false;
    double limit = 0;      // the goal: value ≤ limit
    std::string goalPart;  // the part the goal is on, if not the only one
    std::string note;

    Figure &AtMost(double l, const std::string &part = "");
    Figure &Note(const std::string &n);
    double Value(const std::string &key = "") const;
    // 1 met, 0 missed, -1 not measured.
    int Met() const;
    std::string Goal() const;
};

struct Figures {
    std::vector<Figure> list;
    Figure &Add(const std::string &name, double v, int digits = 2);
    Figure &Add(const std::string &name, std::vector<Part> parts, bool absolute = false);
    // The figure of that name, or one with nothing measured.
    const Figure &Get(const std::string &name) const;
};

// A number as the table shows it; — when it was not measured.
std::string Shown(double v, int digits = 2);

Figures MakeFigures(const Results &r);

}  // namespace bench
