// What N hotkeys cost one helper: for each N, a helper started and given N
// adds at once, timed from its start to the last "registered", and its
// memory then; median of the rounds.
#include "bench.h"

#include <iterator>

using caller::Helper;
using caller::NowUs;

namespace bench {

// The i-th combination: letters from A, each with six sets of modifiers.
std::string HotkeyAdd(int i)
{
    static const unsigned sets[] = {1, 4, 3, 6, 5, 7};  // Alt, Shift, Ctrl+Alt, Ctrl+Shift, Alt+Shift, all three
    return Fmt("add %d %u %u\n", i + 1, 'A' + i / 6, sets[i % 6]);
}

namespace {

struct AtNRounds {
    std::vector<double> ms, privateKb, peakKb;
};

}  // namespace

void HotkeysByN(Results &r)
{
    std::string helper = HelperOrFail();
    std::vector<AtNRounds> rounds(std::size(kHotkeyNs));
    for (int round = 0; round < r.scale.rounds; ++round) {
        for (size_t k = 0; k < rounds.size(); ++k) {
            int n = kHotkeyNs[k];
            std::string adds;
            std::vector<std::string> registered;
            for (int i = 0; i < n; ++i) {
                adds += HotkeyAdd(i);
                registered.push_back(Fmt("registered %d", i + 1));
            }
            Helper h;
            double t0 = NowUs();
            if (!h.Start({helper, "--serve"}) || !h.Write(adds))
                Fail("could not start main2 --serve with %d adds", n);
            AwaitLines(h, registered, Fmt("for one of %d adds", n).c_str());
            rounds[k].ms.push_back((NowUs() - t0) / 1000);
            rounds[k].privateKb.push_back(PrivateKb(h.pid()));
            rounds[k].peakKb.push_back(PeakRssKb(h.pid()));
            EndServeOrFail(h);
        }
        Progress(round + 1, r.scale.rounds);
    }
    r.byN.clear();
    for (size_t k = 0; k < rounds.size(); ++k) {
        AtN at;
        at.n = kHotkeyNs[k];
        at.registerMs = Median(rounds[k].ms);
        at.privateKb = Median(rounds[k].privateKb);
        at.peakKb = Median(rounds[k].peakKb);
        r.byN.push_back(at);
    }
}

}  // namespace bench
