#include "system_wait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWinEventNotifier>

#include <algorithm>

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// The performance counter: the waitable timer below counts its relative due
// times on the same steady time base.
std::int64_t steadyNanoseconds()
{
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return std::int64_t{f.QuadPart};
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const std::int64_t ticks = counter.QuadPart;
    return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

namespace {

// Wakes the event loop at the very step that ends a wait: a high-resolution
// waitable timer (Windows 10 1803 and later), made once and watched by one
// notifier per application. Windows' other timers, Qt's among them, keep to
// the system's timer interrupt, 15.6 ms unless a program shortens it for the
// whole machine, so they would wake up to a clock step late. Set
// TYPING_GAME_NO_WAKE_TIMER to wait with Qt's precise timer instead.
class WakeTimer {
public:
    WakeTimer()
    {
        if (!qEnvironmentVariableIsSet("TYPING_GAME_NO_WAKE_TIMER"))
            timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    }
    ~WakeTimer()
    {
        delete notifier_.data();
        if (timer_ != nullptr)
            CloseHandle(timer_);
    }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    // False when the timer cannot be set; the caller then waits another way.
    bool wakeAt(std::int64_t ns)
    {
        if (timer_ == nullptr || !watched())
            return false;
        // Relative, in 100 ns units, rounded up: never before the step.
        const std::int64_t leftNs = ns - steadyNanoseconds();
        LARGE_INTEGER due{};
        due.QuadPart = -std::max<std::int64_t>(1, (leftNs + 99) / 100);
        return SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != FALSE;
    }

private:
    // The notifier belongs to the application, so it goes with it; a later
    // application gets a new one. The timer resets itself when the
    // notifier's wait is satisfied, so the loop sleeps again after it.
    bool watched()
    {
        if (notifier_.isNull() && QCoreApplication::instance() != nullptr)
            notifier_ = new QWinEventNotifier(timer_, QCoreApplication::instance());
        return !notifier_.isNull();
    }

    HANDLE timer_ = nullptr;
    QPointer<QWinEventNotifier> notifier_;
};

WakeTimer wakeTimer;

} // namespace

LoopWait runLoopUntil(QAbstractEventDispatcher&, std::int64_t)
{
    // Qt's Windows dispatcher runs its own message loop; the wait wakes it.
    return LoopWait::NotRun;
}

bool wakeLoopAt(std::int64_t ns)
{
    return wakeTimer.wakeAt(ns);
}
