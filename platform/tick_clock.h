// The millisecond tick clock, the event passes and the paced delay.
#pragma once

#include <cstdint>

// Milliseconds since system start, 32 wrapping bits, advancing in 1/64 s steps.
std::int32_t tickCount();

// One non-blocking pass over the GUI thread's pending events.
void processPendingEvents();

// Waits until the tick clock reads strictly past its start reading + ms,
// handling events meanwhile; ms <= 0 returns at once.
void pacedDelay(std::int32_t ms);
