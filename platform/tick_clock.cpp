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

    bool eventFilter(QObject* watched, QEvent* event) override
    {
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

private:
    QPointer<QuitHold> hold_;
};

void runPass(const HandlingScope& scope)
{
    if (scope.quitHeld() || QCoreApplication::instance() == nullptr)
        return;
    // A quit request waiting anywhere is taken first, so nothing behind it runs.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::Quit);
    if (scope.quitHeld())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (scope.quitHeld())
        return;
    // Events posted while the pass ran belong to it too.
    QCoreApplication::sendPostedEvents();
}

bool passEndsDelay(const HandlingScope& scope, const DelayStop& stop)
{
    runPass(scope);
    return stop && stop();
}

}  // namespace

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
    for (;;) {
        if (passEndsDelay(scope, stop) || passEndsDelay(scope, stop))
            return;
        // Strictly past the deadline: a reading equal to it goes on waiting.
        if (tickReached(source.now(), deadline + 1))
            return;
        // Blocks until an event arrives, which it handles, or the clock
        // reaches the step that ends the delay; no reading is taken in between.
        source.waitUntil(deadline + 1, !scope.quitHeld());
    }
}
