// The millisecond tick clock, the event passes and the paced delay.
#pragma once

#include <cstdint>
#include <functional>

// Milliseconds since system start, 32 wrapping bits, advancing in 1/64 s steps.
std::int32_t tickCount();

// One non-blocking pass over the GUI thread's pending events, including those
// that arrive during it. A quit request is held for the main loop: from then on
// passes handle nothing, and the outermost pass or delay hands it on as it returns.
void processPendingEvents();

// Says whether a running delay should end at once.
using DelayStop = std::function<bool()>;

// Waits until the tick clock reads strictly past its start reading + ms
// (wrap-safe), handling events meanwhile; handlers may run nested in it.
// ms <= 0 returns at once. Passes come before every clock reading, the first
// one included: two of them, or one when it handled no event.
// Between checks it blocks until an event arrives or the deadline's clock step;
// a wait that looked at the events on that step and found none stands for the pass.
// `stop`, when given, is asked after every pass; true ends the delay early.
void pacedDelay(std::int32_t ms, const DelayStop& stop = {});
