#pragma once

#include "hook/hook.h"

// The clock and the event pump that a wait (the splash's) is made of.
namespace splash {

// Seconds since midnight, with a fraction.
extern hook::Hook<double()> secondsSinceMidnight;

// Handles every pending event, waiting up to maxWaitMs for one to arrive
// when none is pending (0: do not wait).
void pumpEvents(int maxWaitMs = 0);

} // namespace splash
