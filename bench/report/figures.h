// The figures: one list a platform's run makes from what it measured, from
// which its run file is written and, from that, every table of the report,
// so that none of them can disagree. Built into each platform's bench and
// into the report step alike.
#pragma once

#include <math.h>

#include <string>
#include <utility>
#include <vector>

namespace bench {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
Fmt(const char *fmt, ...);

// The q quantile of the measured values (NaN: not measured, skipped).
double Percentile(std::vector<double> v, double q);
inline double Median(const std::vector<double> &v) { return Percentile(v, 0.5); }

// A number as the tables show it; — when it was not measured.
std::string Shown(double v, int digits = 2);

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

// A figure as the catalogue names it: its platform, whether it is a
// measurement behind the ratios rather than a figure of its own, and its
// goal, "on ≤ limit" (on: the part of the figure the goal is on, or none).
struct Entry {
    const char *platform;
    const char *name;
    bool measurement;
    bool hasGoal;
    double limit;
    const char *on;
    std::string GoalShown() const;
};

// Every figure of every platform, in the order the report lists them
// (catalogue.cpp): the one place a name or a goal is written.
const std::vector<Entry> &Catalogue();
// The entry of `name`, or null.
const Entry *Find(const std::string &name);
// The limit of a figure's goal, for the notes that say by how much it missed.
double Limit(const std::string &name);

struct Figure {
    std::string name;
    Value value;
    double goalValue = NAN;  // the number the goal is on
    std::string note;

    const Entry &entry() const;
    // A goal on one part of the figure, not on its own number.
    Figure &On(double v);
    Figure &Note(const std::string &n);
    // 1 met, 0 missed, -1 not measured or no goal.
    int Met() const;
};

struct Figures {
    std::vector<Figure> list;
    // A figure the catalogue names, its goal on its own number until On()
    // says otherwise; a name the catalogue lacks ends the program.
    Figure &Add(const std::string &name, Value v);
    const Figure *Get(const std::string &name) const;
};

}  // namespace bench
