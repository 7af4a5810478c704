#include "tick_source.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <thread>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

// The monotonic clock: the wake timer below runs on the same one.
std::int64_t steadyNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Wakes the event loop at the very step that ends a wait. A QTimer counts
// whole milliseconds, so it woke up to a millisecond late, and it was made
// and registered again for every frame.
class WakeTimer {
public:
    WakeTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}
    ~WakeTimer()
    {
        delete notifier_.data();
        if (fd_ >= 0)
            close(fd_);
    }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    // False when the timer cannot be set; the caller then waits another way.
    bool wakeAt(std::int64_t ns)
    {
        if (fd_ < 0 || !watched())
            return false;
        itimerspec at{};
        at.it_value.tv_sec = ns / 1'000'000'000;
        at.it_value.tv_nsec = ns % 1'000'000'000;
        return timerfd_settime(fd_, TFD_TIMER_ABSTIME, &at, nullptr) == 0;
    }

private:
    // The notifier belongs to the application, so it goes with it; a later
    // application gets a new one.
    bool watched()
    {
        if (notifier_.isNull() && QCoreApplication::instance() != nullptr) {
            notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, QCoreApplication::instance());
            QObject::connect(notifier_.data(), &QSocketNotifier::activated, notifier_.data(), [fd = fd_] {
                std::uint64_t expirations = 0;
                // Reading empties the timer, so the loop sleeps again; a wake
                // that came after its wait had ended is dropped here as well.
                [[maybe_unused]] const ssize_t read = ::read(fd, &expirations, sizeof expirations);
            });
        }
        return !notifier_.isNull();
    }

    int fd_;
    QPointer<QSocketNotifier> notifier_;
};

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
        if (wake_.wakeAt(nowNs + leftNs)) {
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            return;
        }
        // Rounded up so the timer never wakes before the step that ends the wait.
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        wake.start(static_cast<int>((leftNs + 999'999) / 1'000'000));
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

private:
    WakeTimer wake_;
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
