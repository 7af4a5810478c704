/*
 * Supplies the tick clock from the steady nanosecond clock, and waits for a tick in one of three
 * ways: it sleeps the thread when events are not handled, lets the platform's runLoopUntil run the
 * loop to the deadline, or blocks once in the dispatcher. That blocking pass is woken by
 * wakeLoopAt's timer or, failing that, by a single-shot QTimer. An installed source replaces the
 * system one until nullptr is set.
 */
#include "tick_source.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <chrono>
#include <thread>

#include "system_wait.h"

namespace {

class SystemTickSource final : public TickSource {
public:
    std::uint32_t now() override { return tickAtNanoseconds(steadyNanoseconds()); }

    bool waitUntil(std::uint32_t tick, bool handleEvents) override
    {
        const std::int64_t nowNs = steadyNanoseconds();
        if (tickReached(tickAtNanoseconds(nowNs), tick))
            return false;
        // The end is the start of the step that first reads tick, not tick milliseconds after now.
        const std::int64_t leftNs = nanosecondsAtTick(nowNs, tick) - nowNs;
        QAbstractEventDispatcher* dispatcher = handleEvents ? QAbstractEventDispatcher::instance() : nullptr;
        if (dispatcher == nullptr) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(leftNs));
            return false;
        }
        if (const LoopWait end = runLoopUntil(*dispatcher, nowNs + leftNs); end != LoopWait::NotRun)
            return end == LoopWait::NothingAtEnd;
        if (wakeLoopAt(nowNs + leftNs)) {
            // One blocking pass returns after the first events or the wake, and the caller reads
            // the clock again.
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            return false;
        }
        // Rounded up so the timer never wakes before the step that ends the wait.
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        // For example, leftNs 15,625,000 gives (15,625,000 + 999,999) / 1,000,000 = 16 ms.
        wake.start(static_cast<int>((leftNs + 999'999) / 1'000'000));
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return false;
    }
};

SystemTickSource systemSource;
TickSource* installedSource = nullptr;

} // namespace

TickSource& tickSource()
{
    return installedSource != nullptr ? *installedSource : systemSource;
}

void setTickSource(TickSource* source)
{
    installedSource = source;
}
