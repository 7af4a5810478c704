#include "tick_source.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class SystemTickSource final : public TickSource {
public:
    std::uint32_t now() override { return tickAtNanoseconds(steadyNanoseconds()); }

    void waitUntil(std::uint32_t tick, bool handleEvents) override
    {
        const std::int64_t nowNs = steadyNanoseconds();
        if (tickReached(tickAtNanoseconds(nowNs), tick))
            return;
        const std::int64_t leftNs = nanosecondsAtTick(nowNs, tick) - nowNs;
        if (!handleEvents) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(leftNs));
            return;
        }
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (dispatcher == nullptr) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(leftNs));
            return;
        }
        // Rounded up so the timer never wakes before the step that ends the wait.
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        wake.start(static_cast<int>((leftNs + 999'999) / 1'000'000));
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
};

SystemTickSource systemSource;
TickSource* installedSource = nullptr;

}  // namespace

TickSource& tickSource()
{
    return installedSource != nullptr ? *installedSource : systemSource;
}

void setTickSource(TickSource* source)
{
    installedSource = source;
}
