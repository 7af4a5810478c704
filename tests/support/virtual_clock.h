// A tick source on virtual time for tests: waits handle the pending events and
// then jump the clock to the wake-up tick, so thousands of paced frames run in
// milliseconds with the same pacing rule as on the real clock.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/tick_clock.h"
#include "platform/tick_source.h"

class VirtualClock final : public TickSource {
public:
    // Installed for its lifetime.
    explicit VirtualClock(std::uint32_t start = 0) : time_(start) { setTickSource(this); }
    ~VirtualClock() override { setTickSource(nullptr); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Called with the old and the new time whenever time moves on, e.g. to
    // raise a timer's tick for every 100 virtual ms.
    std::function<void(std::uint32_t from, std::uint32_t to)> onAdvance;
    // Called at every reading, before it is taken (a test may move time there).
    std::function<void()> onRead;

    int readings = 0;
    int waits = 0;

    std::uint32_t time() const { return time_; }

    std::uint32_t now() override
    {
        if (onRead)
            onRead();
        ++readings;
        return time_;
    }

    // Its pass comes before time moves on, so the pass after it is still owed.
    bool waitUntil(std::uint32_t tick, bool handleEvents) override
    {
        ++waits;
        if (handleEvents)
            processPendingEvents();
        advanceTo(tick);
        return false;
    }

    // Never moves backwards: a handler run during a wait may already have
    // advanced the time past the wake-up tick.
    void advanceTo(std::uint32_t tick)
    {
        if (tickReached(time_, tick))
            return;
        const std::uint32_t from = time_;
        time_ = tick;
        if (onAdvance)
            onAdvance(from, tick);
    }

    void advance(std::uint32_t ms) { advanceTo(time_ + ms); }

private:
    std::uint32_t time_;
};
