#pragma once
#include "tools/sim/timed_frame.h"

namespace sim {

// CLOCK_MONOTONIC in ns: the clock of the ground truth, and the one the capture's ticks follow.
Nanos MonotonicNow();

// Sleeps until `deadline` on CLOCK_MONOTONIC. False when a signal cut the sleep short, so the
// caller can look at its stop request.
bool SleepUntil(Nanos deadline);

}  // namespace sim
