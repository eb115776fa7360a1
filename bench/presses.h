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

// Presses the keys of each turn in turn, `presses` times at a steady pace,
// each held for kHoldUs, and times press to answer; `between` runs after
// each press.
void TimePresses(const std::vector<Keys> &turns, int presses, Latency &l, const Wait &wait,
                 const std::function<void()> &between = nullptr);
// Ctrl+vk, `presses` times.
void TimePresses(WORD vk, int presses, Latency &l, const Wait &wait, const std::function<void()> &between = nullptr);

}  // namespace bench
