// Press timing: presses at a steady pace, each timed to its answer.
#pragma once

#include "bench.h"

namespace bench {

// Waits up to timeoutMs for the answer to press number `press` (the one
// before the next, while waiting for late answers); true if one came.
// `stamp` gets the design's own time stamp of its answer, if it gives one.
using Wait = std::function<bool(int press, DWORD timeoutMs, double &stamp)>;

// The design's next line.
Wait LineOf(caller::Helper &h, Latency &l);
// The design's next "release T" line, T its own time stamp; any other line
// before it is a wrong one.
Wait ReleaseLineOf(caller::Helper &h, Latency &l);

// Times each key going up to its answer as well, into `l`.
struct Releases {
    Latency &l;
    Wait wait;
};

// Presses the keys of each turn in turn, `presses` times at a steady pace,
// each held for kHoldUs, and times press to answer (and, given
// `releases`, key up to its answer); `between` runs after each press.
void TimePresses(const std::vector<Keys> &turns, int presses, Latency &l, const Wait &wait,
                 const std::function<void()> &between = nullptr, const Releases *releases = nullptr);
// Ctrl+vk, `presses` times.
void TimePresses(WORD vk, int presses, Latency &l, const Wait &wait, const std::function<void()> &between = nullptr,
                 const Releases *releases = nullptr);

}  // namespace bench
