// Press timing: presses at a steady pace, each timed to its answer.
#pragma once

#include "bench.h"

namespace bench {

// Waits up to timeoutMs for the answer to a press; true if one came. `stamp`
// gets the design's own time stamp of its answer, if it gives one.
using Wait = std::function<bool(DWORD timeoutMs, double &stamp)>;

// The design's next line.
Wait LineOf(caller::Helper &h, Latency &l);

// Presses Ctrl+vk Presses() times at a steady pace, each held for kHoldUs,
// and times press to answer; `between` runs after each press.
void TimePresses(WORD vk, Latency &l, const Wait &wait, const std::function<void()> &between = nullptr);

}  // namespace bench
