#include "tick_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "tick_source.h"

namespace {

// Holds a quit request that reaches the application while passes or delays run,
// so that the main loop, not a nested pass, is the one that takes it.
class QuitHold final : public QObject {
public:
    bool held = false;
    int depth = 0;
    // Events delivered while passes or delays run, so a pass knows whether it found any.
    std::uint64_t delivered = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (depth > 0)
            ++delivered;
        if (depth > 0 && event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            held = true;
            return true;
        }
        return false;
    }
};

QPointer<QuitHold> quitHold;

QuitHold* installedQuitHold()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (quitHold.isNull() && application != nullptr) {
        quitHold = new QuitHold;
        quitHold->setParent(application);
        application->installEventFilter(quitHold);
    }
    return quitHold.data();
}

// Marks a stretch of event handling of ours. The last one out hands the held
// quit request to the application, as the main loop would take it next: Qt
// queues a repost behind the events already pending, which would let them run.
class HandlingScope {
public:
    HandlingScope() : hold_(installedQuitHold())
    {
        if (hold_ != nullptr)
            ++hold_->depth;
    }
    ~HandlingScope()
    {
        if (hold_ == nullptr || --hold_->depth > 0 || !hold_->held)
            return;
        hold_->held = false;
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    }
    HandlingScope(const HandlingScope&) = delete;
    HandlingScope& operator=(const HandlingScope&) = delete;

    bool quitHeld() const { return hold_ != nullptr && hold_->held; }
    std::uint64_t delivered() const { return hold_ != nullptr ? hold_->delivered : 0; }

private:
    QPointer<QuitHold> hold_;
};

// Says whether the pass handled any event.
bool runPass(const HandlingScope& scope)
{
    if (scope.quitHeld() || QCoreApplication::instance() == nullptr)
        return false;
    const std::uint64_t before = scope.delivered();
    // A quit request waiting anywhere is taken first, so nothing behind it runs.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Quit);
    if (!scope.quitHeld()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Events posted while the pass ran belong to it too.
        if (!scope.quitHeld())
            QCoreApplication::sendPostedEvents();
    }
    return scope.delivered() != before;
}

// The two passes before a clock reading. The second only runs when the first
// handled something: after an empty pass it could find only what arrived in
// the moment since, which the next pass takes all the same, so a frame where
// nothing arrived pays for one pass, not two.
bool passesEndDelay(const HandlingScope& scope, const DelayStop& stop)
{
    const bool handled = runPass(scope);
    if (stop && stop())
        return true;
    if (!handled)
        return false;
    runPass(scope);
    return stop && stop();
}

} // namespace

std::int32_t tickCount()
{
    return static_cast<std::int32_t>(tickSource().now());
}

void processPendingEvents()
{
    const HandlingScope scope;
    runPass(scope);
}

void pacedDelay(std::int32_t ms, const DelayStop& stop)
{
    if (ms <= 0)
        return;
    TickSource& source = tickSource();
    const std::uint32_t deadline = source.now() + static_cast<std::uint32_t>(ms);
    const HandlingScope scope;
    bool passOwed = true;
    for (;;) {
        if (passOwed && passesEndDelay(scope, stop))
            return;
        // Strictly past the deadline: a reading equal to it goes on waiting.
        if (tickReached(source.now(), deadline + 1))
            return;
        // Blocks until an event arrives, which it handles, or the clock
        // reaches the step that ends the delay; no reading is taken in between.
        // A wait that looked at the events on that step and found none has
        // made the empty pass the reading needs; another could find only what
        // arrived in the moment since, which the next pass takes all the same.
        passOwed = !source.waitUntil(deadline + 1, !scope.quitHeld());
    }
}
