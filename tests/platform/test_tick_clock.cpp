#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/tick_clock.h"
#include "platform/tick_source.h"
#include "support/virtual_clock.h"

namespace {

constexpr qint64 step = tickStepNs;

// Counts the events posted to it and runs an optional action in each.
class Probe : public QObject {
public:
    int handled = 0;
    std::function<void()> action;

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++handled;
        if (action)
            action();
        return true;
    }
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
};

// Installed before any delay runs, so it sees a quit request only once the
// delay lets it go; it keeps the request from ending anything.
class QuitRecorder : public QObject {
public:
    std::function<void()> onQuit;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Quit)
            return false;
        if (onQuit)
            onQuit();
        return true;
    }
};

} // namespace

class TestTickClock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readingsAdvanceIn64HzSteps_data();
    void readingsAdvanceIn64HzSteps();
    void wakeUpIsTheStepThatReachesTheTick_data();
    void wakeUpIsTheStepThatReachesTheTick();
    void systemClockMovesInWholeSteps();
    void systemWaitWakesOnceAtTheStep();
    void aTimerDueInAWaitRunsAtAClockStep();
    void aWaitSaysWhetherItEndedFindingNothing_data();
    void aWaitSaysWhetherItEndedFindingNothing();
    void nonPositiveDelayReturnsWithoutAPass_data();
    void nonPositiveDelayReturnsWithoutAPass();
    void delayEndsAtFirstReadingPastDeadline_data();
    void delayEndsAtFirstReadingPastDeadline();
    void readingEqualToDeadlineGoesOn();
    void eventsRunBeforeFirstReadingEvenWhenTimeIsUp();
    void aBusyPassIsFollowedByAnother();
    void nestedDelayRunsInsideOuter();
    void stopPredicateEndsDelayEarly();
    void quitRequestStaysQueued();
    void advanceHookDrivesATimerOnVirtualTime();

private:
    QuitRecorder quitRecorder_;
};

void TestTickClock::initTestCase()
{
    QCoreApplication::instance()->installEventFilter(&quitRecorder_);
}

void TestTickClock::readingsAdvanceIn64HzSteps_data()
{
    QTest::addColumn<qint64>("ns");
    QTest::addColumn<quint32>("reading");

    QTest::newRow("start") << qint64(0) << 0u;
    QTest::newRow("just before the first step") << step - 1 << 0u;
    QTest::newRow("first step is 15 ms") << step << 15u;
    QTest::newRow("second step is 31 ms") << 2 * step << 31u;
    QTest::newRow("fourth step is 62 ms") << 4 * step << 62u;
    QTest::newRow("one second") << qint64(1'000'000'000) << 1000u;
    QTest::newRow("last step before the wrap") << 274877906 * step << 0xFFFFFFF1u;
    QTest::newRow("first step after the wrap") << 274877907 * step << 0u;
}

void TestTickClock::readingsAdvanceIn64HzSteps()
{
    QFETCH(qint64, ns);
    QFETCH(quint32, reading);
    QCOMPARE(tickAtNanoseconds(ns), reading);
}

void TestTickClock::wakeUpIsTheStepThatReachesTheTick_data()
{
    QTest::addColumn<qint64>("nowNs");
    QTest::addColumn<quint32>("tick");
    QTest::addColumn<qint64>("wakeNs");

    QTest::newRow("1 ms waits a whole step") << qint64(0) << 1u << step;
    QTest::newRow("exactly the first step") << qint64(0) << 15u << step;
    QTest::newRow("one past a step waits for the next") << qint64(0) << 16u << 2 * step;
    QTest::newRow("from inside a step") << step + 5 << 47u << 4 * step;
    QTest::newRow("across the wrap") << 274877906 * step << 0u << 274877907 * step;
}

void TestTickClock::wakeUpIsTheStepThatReachesTheTick()
{
    QFETCH(qint64, nowNs);
    QFETCH(quint32, tick);
    QFETCH(qint64, wakeNs);
    QCOMPARE(nanosecondsAtTick(nowNs, tick), wakeNs);
    QVERIFY(tickReached(tickAtNanoseconds(wakeNs), tick));
    QVERIFY(!tickReached(tickAtNanoseconds(wakeNs - 1), tick));
}

void TestTickClock::systemClockMovesInWholeSteps()
{
    std::vector<std::uint32_t> changes;
    std::uint32_t last = static_cast<std::uint32_t>(tickCount());
    while (changes.size() < 3) {
        tickSource().waitUntil(last + 1, false);
        const std::uint32_t reading = static_cast<std::uint32_t>(tickCount());
        if (reading != last)
            changes.push_back(reading - last);
        last = reading;
    }
    // A busy machine may skip steps, but every change is a whole number of them.
    for (std::uint32_t change : changes) {
        const double steps = std::round(change / 15.625);
        QVERIFY2(steps >= 1 && std::abs(change - steps * 15.625) < 1, qPrintable(QString::number(change)));
    }
}

void TestTickClock::systemWaitWakesOnceAtTheStep()
{
    // Nothing else is pending, so a wait that handles events returns only
    // when the clock's step has come: once, never before it, each time.
    QCoreApplication::processEvents();
    for (int wait = 0; wait < 3; ++wait) {
        const std::uint32_t target = static_cast<std::uint32_t>(tickCount()) + 20;
        tickSource().waitUntil(target, true);
        QVERIFY2(tickReached(static_cast<std::uint32_t>(tickCount()), target), "woke before the step");
    }
    // A wake that has come is used up: the idle event loop afterwards sleeps
    // instead of waking again and again.
    int sleeps = 0;
    const QMetaObject::Connection counting = connect(QAbstractEventDispatcher::instance(),
        &QAbstractEventDispatcher::aboutToBlock, this, [&sleeps] { ++sleeps; });
    QEventLoop idle;
    QTimer::singleShot(100, &idle, &QEventLoop::quit);
    idle.exec();
    disconnect(counting);
    QVERIFY2(sleeps < 10, qPrintable(QString::number(sleeps)));
}

void TestTickClock::aTimerDueInAWaitRunsAtAClockStep()
{
    // A timer that falls due inside a wait runs at the next step of the clock,
    // where a frame ends too, instead of waking the program on its own.
    if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
        QSKIP("Qt's other dispatchers wake for their timers themselves");
    QCoreApplication::processEvents();
    const auto steadyNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // A timer that woke the program on its own would run 5 ms or more past a
    // step every time; a machine busy with other work only makes a wake late,
    // so the earliest of several rounds tells.
    qint64 leastPastStepNs = step;
    for (int round = 0; round < 5; ++round) {
        // Just past a step: the timer falls due 5 ms into the next one.
        const std::int32_t before = tickCount();
        while (tickCount() == before) {
        }
        const qint64 startNs = steadyNs();
        qint64 firedNs = 0;
        QTimer::singleShot(5, Qt::PreciseTimer, this, [&] { firedNs = steadyNs(); });
        const std::uint32_t target = static_cast<std::uint32_t>(tickCount()) + 40;
        while (firedNs == 0 && !tickReached(static_cast<std::uint32_t>(tickCount()), target))
            tickSource().waitUntil(target, true);
        QVERIFY2(firedNs >= startNs + 5'000'000, "the timer ran early");
        leastPastStepNs = std::min(leastPastStepNs, firedNs % step);
    }
    QVERIFY2(leastPastStepNs < 3'000'000,
             qPrintable(QStringLiteral("ran at least %1 ms past a step").arg(leastPastStepNs / 1e6)));
}

// What reaches a wait of two clock steps that starts just past a step.
enum class Arrival { Nothing, AlreadyPosted, TimerOnFirstStep, TimerOnLastStep };

void TestTickClock::aWaitSaysWhetherItEndedFindingNothing_data()
{
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<bool>("endedFindingNothing");
    QTest::newRow("nothing arrives") << Arrival::Nothing << true;
    QTest::newRow("an event is waiting") << Arrival::AlreadyPosted << false;
    QTest::newRow("a timer falls due on the first step") << Arrival::TimerOnFirstStep << false;
    QTest::newRow("a timer falls due on the last step") << Arrival::TimerOnLastStep << false;
}

void TestTickClock::aWaitSaysWhetherItEndedFindingNothing()
{
    // The delay skips its pass after a wait that says it ended finding
    // nothing, so a wait that handled something must never say so.
    QFETCH(Arrival, arrival);
    QFETCH(bool, endedFindingNothing);
    if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
        QSKIP("only the wait that runs GLib's iteration itself looks at the events on the step");
    QCoreApplication::processEvents();
    const auto steadyNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    Probe probe;
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    std::uint32_t firedAt = 0;
    connect(&timer, &QTimer::timeout, this, [&] {
        ++fired;
        firedAt = static_cast<std::uint32_t>(tickCount());
    });
    std::uint32_t target = 0;
    // The timers fall due 5 ms and 28 ms after the step the wait starts on;
    // on a machine busy with other work the program may get there too late
    // for that, and then tries again at a later step.
    for (int attempt = 0;; ++attempt) {
        const std::int32_t before = tickCount();
        while (tickCount() == before) {
        }
        // Two steps from here: 31.25 ms.
        target = static_cast<std::uint32_t>(tickCount()) + 20;
        if (steadyNs() % step < 1'000'000 || attempt == 20)
            break;
    }
    if (arrival == Arrival::AlreadyPosted)
        probe.post();
    else if (arrival == Arrival::TimerOnFirstStep)
        timer.start(5);
    else if (arrival == Arrival::TimerOnLastStep)
        timer.start(28);
    const bool ended = tickSource().waitUntil(target, true);
    QCOMPARE(ended, endedFindingNothing);
    QCOMPARE(probe.handled + fired, arrival == Arrival::Nothing ? 0 : 1);
    // The wait ended at the deadline, or at the first step for the timer due there.
    const bool reached = tickReached(static_cast<std::uint32_t>(tickCount()), target);
    if (arrival == Arrival::TimerOnFirstStep)
        QVERIFY2(!tickReached(firedAt, target), "the timer due on the first step ran at the deadline");
    else
        QCOMPARE(reached, arrival != Arrival::AlreadyPosted);
}

void TestTickClock::nonPositiveDelayReturnsWithoutAPass_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
    QTest::newRow("most negative") << INT_MIN;
}

void TestTickClock::nonPositiveDelayReturnsWithoutAPass()
{
    QFETCH(int, ms);
    VirtualClock clock(500);
    Probe probe;
    probe.post();
    pacedDelay(ms);
    QCOMPARE(probe.handled, 0);
    QCOMPARE(clock.readings, 0);
    QCoreApplication::sendPostedEvents();
}

void TestTickClock::delayEndsAtFirstReadingPastDeadline_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<int>("ms");
    QTest::addColumn<quint32>("end");

    QTest::newRow("1 ms") << 0u << 1 << 2u;
    QTest::newRow("the slowest frame") << 1000u << 100 << 1101u;
    QTest::newRow("deadline wraps past zero") << 0xFFFFFFF0u << 100 << 0x55u;
    QTest::newRow("reading wraps past zero after the deadline") << 0xFFFFFF00u << 0xFE << 0xFFFFFFFFu;
    QTest::newRow("crosses the sign of the signed reading") << 0x7FFFFFF0u << 50 << 0x80000023u;
}

void TestTickClock::delayEndsAtFirstReadingPastDeadline()
{
    QFETCH(quint32, start);
    QFETCH(int, ms);
    QFETCH(quint32, end);

    VirtualClock clock(start);
    pacedDelay(ms);
    QCOMPARE(clock.time(), end);
    QCOMPARE(clock.waits, 1);
}

void TestTickClock::readingEqualToDeadlineGoesOn()
{
    VirtualClock clock(0);
    clock.onRead = [&clock] {
        if (clock.readings == 1)
            clock.advanceTo(30);   // the first check reads the deadline itself
    };
    pacedDelay(30);
    QCOMPARE(clock.time(), 31u);
    QCOMPARE(clock.waits, 1);
}

void TestTickClock::eventsRunBeforeFirstReadingEvenWhenTimeIsUp()
{
    VirtualClock clock(0);
    Probe probe;
    int readingsSeenByHandler = -1;
    probe.action = [&] {
        readingsSeenByHandler = clock.readings;
        clock.advance(1000);
    };
    probe.post();
    pacedDelay(20);
    QCOMPARE(probe.handled, 1);
    QCOMPARE(readingsSeenByHandler, 1);   // only the start was read
    QCOMPARE(clock.readings, 2);
    QCOMPARE(clock.waits, 0);
}

void TestTickClock::aBusyPassIsFollowedByAnother()
{
    // A timer started by a handler is due at once, but the pass that ran the
    // handler has already looked at the timers: the pass after it takes it,
    // still before the clock is read.
    VirtualClock clock(0);
    QTimer due;
    due.setSingleShot(true);
    due.setInterval(0);
    int readingsSeenByTimer = -1;
    connect(&due, &QTimer::timeout, this, [&] { readingsSeenByTimer = clock.readings; });
    Probe probe;
    probe.action = [&due] { due.start(); };
    probe.post();
    pacedDelay(20);
    QCOMPARE(readingsSeenByTimer, 1);   // only the start was read
}

void TestTickClock::nestedDelayRunsInsideOuter()
{
    VirtualClock clock(0);
    Probe probe;
    std::uint32_t innerEnd = 0;
    probe.action = [&] {
        pacedDelay(50);
        innerEnd = clock.time();
    };
    probe.post();
    pacedDelay(100);
    QCOMPARE(innerEnd, 51u);
    QCOMPARE(clock.time(), 101u);
}

void TestTickClock::stopPredicateEndsDelayEarly()
{
    VirtualClock clock(0);
    int asked = 0;
    pacedDelay(30, [&asked] { ++asked; return false; });
    QCOMPARE(clock.time(), 31u);
    QVERIFY(asked >= 2);

    Probe enter;
    bool newFall = false;
    enter.action = [&newFall] { newFall = true; };
    enter.post();
    asked = 0;
    pacedDelay(100, [&] { ++asked; return newFall; });
    QCOMPARE(clock.time(), 31u);
    QCOMPARE(asked, 1);
}

void TestTickClock::quitRequestStaysQueued()
{
    VirtualClock clock(0);
    Probe behindQuit;
    Probe nested;
    nested.action = [] {
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
        pacedDelay(10);
    };
    // Events that arrive while the request is held wait behind it.
    clock.onAdvance = [&behindQuit](std::uint32_t, std::uint32_t) { behindQuit.post(); };
    std::vector<std::uint32_t> quitTimes;
    int handledBeforeQuit = -1;
    quitRecorder_.onQuit = [&] {
        quitTimes.push_back(clock.time());
        handledBeforeQuit = behindQuit.handled;
    };
    nested.post();

    pacedDelay(40);
    quitRecorder_.onQuit = nullptr;

    QCOMPARE(clock.time(), 41u);   // the delay still runs its time
    QCOMPARE(nested.handled, 1);
    // Handed on once, when the outer delay ends, not the nested one, and
    // before anything behind it ran.
    QCOMPARE(quitTimes, std::vector<std::uint32_t>{41u});
    QCOMPARE(handledBeforeQuit, 0);
    QCOMPARE(behindQuit.handled, 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(behindQuit.handled, 2);
}

void TestTickClock::advanceHookDrivesATimerOnVirtualTime()
{
    VirtualClock clock(0);
    Probe speedTimer;
    clock.onAdvance = [&speedTimer](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t t = from / 100 + 1; t <= to / 100; ++t)
            speedTimer.post();
    };
    for (int frame = 0; frame < 1000; ++frame)
        pacedDelay(9);
    QCOMPARE(clock.time(), 10'000u);
    QCOMPARE(speedTimer.handled, 100);
}

QTEST_GUILESS_MAIN(TestTickClock)
#include "test_tick_clock.moc"
