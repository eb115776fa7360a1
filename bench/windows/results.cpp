#include "results.h"

namespace bench {

// The hotkeys phase cannot do a tenth of its rounds: with --quick it does
// one, and presses each of the most hotkeys once.
Scale::Scale(bool quick)
    : quick(quick), presses(Tenth(quick, 1000)), starts(Tenth(quick, 50)), typed(Tenth(quick, 10000)),
      countedTyped(Tenth(quick, 2000)), holds(Tenth(quick, 10)), idleMs(Tenth(quick, 10000)),
      hotkeyRounds(quick ? 1 : 5), hotkeyPresses(kMostHotkeys * (quick ? 1 : 8))
{
}

std::vector<AtN> Hotkeys::EachN()
{
    std::vector<AtN> at;
    for (int n : kHotkeyNs) {
        at.push_back(AtN());
        at.back().n = n;
    }
    return at;
}

std::vector<Timed> PressSeries(const Results &r)
{
    std::vector<Timed> all = {{"floor", "floor: a hotkey on the bench's own window", &r.floor},
                              {"pipe", "pipe round trip", &r.pipe}};
    for (const Design *d : PressDesigns(r))
        all.push_back({d->key, d->label, &d->press});
    all.push_back({"release", "key up to the Node.js app's 'release' callback", &r.release});
    return all;
}

}  // namespace bench
