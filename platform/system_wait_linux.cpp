#include "system_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cstddef>
#include <vector>

#include <glib.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "tick_source.h"

// The monotonic clock: the wake timer below runs on the same one.
std::int64_t steadyNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

namespace {

// Wakes the event loop at the very step that ends a wait: a timer descriptor
// set to the nanosecond on the monotonic clock, made once and watched by one
// notifier per application. A QTimer counts whole milliseconds, so it would
// wake up to a millisecond late, and it would be registered with the
// dispatcher again for every frame.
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

// One iteration of GLib's default context, which Qt's GLib dispatcher runs on
// the GUI thread, with the wait chosen here: until a watched descriptor is
// ready or the end of the wait, and a source that falls due before that end
// (a Qt timer: the speed timer, the caret's blink) at the first clock step at
// or after it. So at the top speed such a timer runs with the frame that ends
// on that step, up to one step late, instead of waking the game on its own.
class GlibStepWait {
public:
    // Iterates until a source was dispatched or a poll has returned at or
    // after the end, as Qt's blocking iteration does. NotRun, having done
    // nothing, when it cannot stand in for the dispatcher's iteration or
    // another thread holds GLib's context; the caller then waits in Qt's
    // event processing.
    LoopWait run(QAbstractEventDispatcher& dispatcher, std::int64_t endNs)
    {
        // Asked once per dispatcher, not on every frame.
        if (&dispatcher != checked_) {
            checked_ = &dispatcher;
            standsIn_ = standsInFor(dispatcher);
        }
        if (!standsIn_)
            return LoopWait::NotRun;
        GMainContext* context = g_main_context_default();
        if (g_main_context_acquire(context) == FALSE)
            return LoopWait::NotRun;
        // What Qt does around a blocking iteration: its platform flushes
        // the display connection before blocking.
        emit dispatcher.aboutToBlock();
        bool dispatched = false;
        std::int64_t polledNs = 0;
        do {
            dispatched = iterate(context, endNs, polledNs);
        } while (!dispatched && polledNs < endNs);
        g_main_context_release(context);
        emit dispatcher.awake();
        return dispatched ? LoopWait::Dispatched : LoopWait::NothingAtEnd;
    }

private:
    static_assert(sizeof(GPollFD) == sizeof(pollfd) && offsetof(GPollFD, fd) == offsetof(pollfd, fd)
                  && offsetof(GPollFD, events) == offsetof(pollfd, events)
                  && offsetof(GPollFD, revents) == offsetof(pollfd, revents));

    // Whether this wait can take the place of the dispatcher's blocking
    // iteration. It is Qt's GLib dispatcher (QT_NO_GLIB set gives Qt's own),
    // which runs GLib's default context on the application's thread alone
    // (other threads get contexts of their own), and the wait polls with
    // ppoll() where the context would call its poll function, which must then
    // be GLib's own.
    static bool standsInFor(const QAbstractEventDispatcher& dispatcher)
    {
        const QCoreApplication* application = QCoreApplication::instance();
        return dispatcher.inherits("QEventDispatcherGlib") && application != nullptr
            && dispatcher.thread() == application->thread()
            && g_main_context_get_poll_func(g_main_context_default()) == g_poll;
    }

    static std::int64_t stepAtOrAfter(std::int64_t ns) { return (ns + tickStepNs - 1) / tickStepNs * tickStepNs; }

    // Says whether a source was dispatched; `polledNs` is when the poll returned.
    bool iterate(GMainContext* context, std::int64_t endNs, std::int64_t& polledNs)
    {
        gint priority = 0;
        const bool ready = g_main_context_prepare(context, &priority) != FALSE;
        gint timeoutMs = -1;
        gint count = 0;
        for (;;) {
            count = g_main_context_query(context, priority, &timeoutMs, fds_.data(), static_cast<gint>(fds_.size()));
            if (count <= static_cast<gint>(fds_.size()))
                break;
            fds_.resize(static_cast<std::size_t>(count));
        }
        const std::int64_t nowNs = steadyNanoseconds();
        std::int64_t wakeNs = endNs;
        if (ready || timeoutMs == 0)
            wakeNs = nowNs;
        else if (timeoutMs > 0)
            wakeNs = std::min(wakeNs, stepAtOrAfter(nowNs + std::int64_t{timeoutMs} * 1'000'000));
        const std::int64_t leftNs = std::max<std::int64_t>(0, wakeNs - nowNs);
        const timespec left{static_cast<time_t>(leftNs / 1'000'000'000), static_cast<long>(leftNs % 1'000'000'000)};
        // GLib polls with poll() on Unix, its descriptor records laid out as poll's.
        ppoll(reinterpret_cast<pollfd*>(fds_.data()), static_cast<nfds_t>(count), &left, nullptr);
        polledNs = steadyNanoseconds();
        if (g_main_context_check(context, priority, fds_.data(), count) == FALSE)
            return false;
        g_main_context_dispatch(context);
        return true;
    }

    std::vector<GPollFD> fds_ = std::vector<GPollFD>(16);
    // A dispatcher of a later application is a new object: the pointer clears.
    QPointer<QAbstractEventDispatcher> checked_;
    bool standsIn_ = false;
};

WakeTimer wakeTimer;
GlibStepWait glibStepWait;

} // namespace

LoopWait runLoopUntil(QAbstractEventDispatcher& dispatcher, std::int64_t endNs)
{
    return glibStepWait.run(dispatcher, endNs);
}

bool wakeLoopAt(std::int64_t ns)
{
    return wakeTimer.wakeAt(ns);
}
