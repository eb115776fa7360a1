// The scale of a run, and the schedule's clock.
#include "bench.h"

#include <time.h>

namespace bench {

Scale::Scale(bool quick)
    : quick(quick), presses(Tenth(quick, 1000)), starts(Tenth(quick, 50)), typed(Tenth(quick, 10000)),
      rounds(quick ? 1 : 5), idleMs(Tenth(quick, 10000)), binds(Tenth(quick, 100))
{
}

void SleepUntil(double us)
{
    for (;;) {
        double left = us - caller::NowUs();
        if (left <= 0)
            return;
        // The sleep stops 200 us short because nanosleep can overrun: with 1200 us left it asks
        // for 1000. Under 1200 us the loop spins on the clock, so the return is close to the slot.
        if (left >= 1200) {
            long long ns = (long long)((left - 200) * 1000);
            timespec t = {(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
            nanosleep(&t, nullptr);
        }
    }
}

}  // namespace bench
