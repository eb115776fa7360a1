// The figures' model: values, goals from the catalogue, and the list.
#include "figures.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace bench {

// Formats twice-safe lengths only up to the buffer: anything past 4095 bytes is cut off, so longer
// text has to be joined as strings instead.
std::string Fmt(const char *fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

double Percentile(std::vector<double> v, double q)
{
    // NaN has to go before the sort, since it compares false with everything and would break the
    // ordering std::sort relies on.
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return isnan(x); }), v.end());
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank, counted from one and never averaged: 5 values at q 0.5 give ceil(2.5) = 3, so
    // index 2; 4 values give rank 2, the lower of the middle two. Rank 0, from q 0, takes the
    // smallest.
    size_t i = (size_t)ceil(q * v.size());
    return v[i ? i - 1 : 0];
}

std::string Shown(double v, int digits)
{
    if (isnan(v))
        return "—";
    std::string s = Fmt("%.*f", digits, v);
    // What rounds to zero is 0, not -0, as the JSON has it.
    return s.find_first_not_of("-0.") == std::string::npos ? s.substr(s[0] == '-') : s;
}

bool Value::Measured() const
{
    if (!IsGroup())
        return isText || !isnan(num);
    for (const auto &m : members)
        if (m.second.Measured())
            return true;
    return false;
}

Value Num(double v, int digits)
{
    Value x;
    x.num = v;
    x.digits = digits;
    return x;
}

Value Text(const std::string &text)
{
    Value x;
    x.text = text;
    x.isText = true;
    return x;
}

Value Group(Members members)
{
    Value x;
    x.members = std::move(members);
    return x;
}

std::string Entry::GoalShown() const
{
    if (!hasGoal)
        return "";
    std::string g = limit == 0 ? "0" : Fmt("≤ %g", limit);
    // An empty `on` puts the goal on the figure's own number; a null one may not be passed, as its
    // first character is read.
    return *on ? std::string(on) + " " + g : g;
}

const Entry *Find(const std::string &name)
{
    for (const Entry &e : Catalogue())
        if (name == e.name)
            return &e;
    return nullptr;
}

double Limit(const std::string &name)
{
    const Entry *e = Find(name);
    return e && e->hasGoal ? e->limit : NAN;
}

// The name must be in the catalogue, as Add() and Listed() see to, because the lookup is
// dereferenced unchecked.
const Entry &Figure::entry() const { return *Find(name); }

Figure &Figure::On(double v)
{
    goalValue = v;
    return *this;
}

Figure &Figure::Note(const std::string &n)
{
    note = n;
    return *this;
}

int Figure::Met() const
{
    const Entry &e = entry();
    if (!e.hasGoal || isnan(goalValue))
        return -1;
    return goalValue <= e.limit ? 1 : 0;
}

Figure &Figures::Add(const std::string &name, Value v)
{
    if (!Find(name)) {
        fprintf(stderr, "bench: no figure %s in bench/report/catalogue.cpp\n", name.c_str());
        exit(3);
    }
    // The reference handed back holds only until the next Add(), which may move the list.
    list.emplace_back();
    Figure &f = list.back();
    f.name = name;
    // Asked before the move below empties v's members. A group has no number of its own, so its
    // goal counts as not measured until On() gives one.
    f.goalValue = v.IsGroup() ? NAN : v.num;
    f.value = std::move(v);
    return f;
}

const Figure *Figures::Get(const std::string &name) const
{
    for (const Figure &f : list)
        if (f.name == name)
            return &f;
    return nullptr;
}

}  // namespace bench
