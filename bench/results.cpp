/*
 * Sets how much a run does and derives numbers from what its phases measured. Scale fixes the
 * counts up front; afterwards the quantiles skip the NaN of a missed press, which Missed() counts,
 * and the hotkeys' slope is fitted over the entries EachN() laid out.
 */
#include "results.h"

#include <algorithm>

namespace bench {

namespace {

int Tenth(bool quick, int all) { return quick ? all / 10 : all; }

}  // namespace

// The hotkeys phase cannot do a tenth of its rounds: with --quick it does
// one, and presses each of the most hotkeys once.
Scale::Scale(bool quick)
    : quick(quick), presses(Tenth(quick, 1000)), starts(Tenth(quick, 50)), typed(Tenth(quick, 10000)),
      countedTyped(Tenth(quick, 2000)), idleMs(Tenth(quick, 10000)), hotkeyRounds(quick ? 1 : 5),
      hotkeyPresses(kMostHotkeys * (quick ? 1 : 8))
{
}

double Percentile(std::vector<double> v, double q)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return isnan(x); }), v.end());
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    // The rank is rounded up: 10 values at q 0.99 give ceil(9.9) = 10, index 9, the largest.
    size_t i = (size_t)ceil(q * v.size());
    return v[i ? i - 1 : 0];
}

int Latency::Missed() const
{
    return (int)std::count_if(us.begin(), us.end(), [](double x) { return isnan(x); });
}

std::vector<HotkeysAt> Hotkeys::EachN()
{
    std::vector<HotkeysAt> at;
    for (int n : kHotkeyNs)
        at.push_back(HotkeysAt(n));
    return at;
}

double Hotkeys::PerHotkey(double HotkeysAt::*of) const
{
    double n = (double)at.size(), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const HotkeysAt &a : at) {
        sx += a.n;
        sy += a.*of;
        sxx += (double)a.n * a.n;
        sxy += a.n * (a.*of);
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The entries point into r, which must outlive them and stay where it is.
std::vector<Series> PressSeries(const Results &r)
{
    std::vector<Series> all = {{"floor", &r.floor}, {"pipe", &r.pipe}};
    for (const Design *d : PressDesigns(r))
        all.push_back({d->key, &d->press});
    return all;
}

}  // namespace bench
