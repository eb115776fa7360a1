// The figures' model: values, goals, and the list they are added to.
#include "figures.h"

namespace bench {

bool Value::Measured() const
{
    // A group counts as measured once one member does, nested groups included; an all-NaN group
    // does not.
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

// NaN is tested first, since NaN <= limit is false and would count as missed; a value equal to the
// limit meets it.
int Goal::Met() const { return isnan(value) ? -1 : value <= limit ? 1 : 0; }

std::string Goal::Shown() const
{
    // With `on` "p99", a limit of 5 gives "p99 ≤ 5" and a limit of 0 gives "p99 0".
    std::string g = limit == 0 ? "0" : Fmt("≤ %g", limit);
    return on.empty() ? g : on + " " + g;
}

// Copies the number as it is now; a group or text has NaN there, so its goal reads as not
// measured.
Figure &Figure::AtMost(double limit) { return AtMost(limit, value.num, ""); }

Figure &Figure::AtMost(double limit, double v, const std::string &on)
{
    hasGoal = true;
    goal = Goal{v, limit, on};
    return *this;
}

Figure &Figure::Note(const std::string &n)
{
    note = n;
    return *this;
}

// The reference points into the vector, so use it before the next Add, which may move the
// elements.
Figure &Figures::Add(const std::string &name, Value v)
{
    list.emplace_back();
    list.back().name = name;
    list.back().value = std::move(v);
    return list.back();
}

Figure &Figures::Measurement(const std::string &name, Value v)
{
    Figure &f = Add(name, std::move(v));
    f.absolute = true;
    return f;
}

std::string Shown(double v, int digits)
{
    if (isnan(v))
        return "—";
    // At 2 digits -0.004 prints as "-0.00" and becomes "0.00", while "-0.04" keeps its sign.
    std::string s = Fmt("%.*f", digits, v);
    // What rounds to zero is 0, not -0, as the JSON has it.
    return s.find_first_not_of("-0.") == std::string::npos ? s.substr(s[0] == '-') : s;
}

Figures MakeFigures(const Results &r)
{
    Figures f;
    PressFigures(r, f);
    CostFigures(r, f);
    HotkeysFigures(r, f);
    return f;
}

}  // namespace bench
