// Where the tick clock reads the time and how the paced delay waits for it.
// The system source reads the clock and wakes through system_wait.h, so a
// port adds a file of its own there; tests install a virtual source instead.
#pragma once

#include <cstdint>

class TickSource {
public:
    virtual ~TickSource() = default;
    // Milliseconds since start, 32 wrapping bits.
    virtual std::uint32_t now() = 0;
    // Returns once now() has reached `tick` (wrap-aware), or earlier when events
    // arrived and were handled. Without handleEvents it dispatches nothing.
    // True when it last looked for pending events once the tick had come and
    // found none: that look can stand for the pass before the next reading.
    virtual bool waitUntil(std::uint32_t tick, bool handleEvents) = 0;
};

// The source in use; the system's steady clock unless another was installed.
TickSource& tickSource();
// Installs a source (not owned); nullptr restores the system's.
void setTickSource(TickSource* source);

// The clock advances in steps of 1/64 s, 15.625 ms: the game's speeds are defined by them.
inline constexpr std::int64_t tickStepNs = 15'625'000;

// The tick reading at a steady-clock time: the milliseconds of the last whole step.
constexpr std::uint32_t tickAtNanoseconds(std::int64_t ns)
{
    const std::int64_t steps = ns / tickStepNs;
    return static_cast<std::uint32_t>(steps * 125 / 8);
}

// The steady-clock time at which the clock first reads `tick`, a tick not yet
// reached at `nowNs` (wrap-aware): the start of the first step that gets there.
constexpr std::int64_t nanosecondsAtTick(std::int64_t nowNs, std::uint32_t tick)
{
    const std::int64_t nowMs = nowNs / tickStepNs * 125 / 8;
    const std::int64_t targetMs = nowMs + static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(nowMs));
    const std::int64_t targetSteps = (targetMs * 8 + 124) / 125;
    return targetSteps * tickStepNs;
}

// True when `reading` is at or past `tick`, across the wrap (within 2^31 ms).
constexpr bool tickReached(std::uint32_t reading, std::uint32_t tick)
{
    return static_cast<std::int32_t>(reading - tick) >= 0;
}
