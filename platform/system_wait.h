// The system's side of the tick source: its steady clock and the ways the
// event loop is made to wake when a wait ends. One implementation per system
// (system_wait_linux.cpp, system_wait_windows.cpp), chosen by the build.
#pragma once

#include <cstdint>

class QAbstractEventDispatcher;

// Nanoseconds on the system's steady clock, the clock the wake-ups run on.
std::int64_t steadyNanoseconds();

enum class LoopWait { NotRun, Dispatched, NothingAtEnd };

// Runs the event loop's iterations itself until an event source was
// dispatched or `endNs` has come: Dispatched or NothingAtEnd. NotRun, having
// done nothing, where the system has no such wait for this dispatcher; the
// tick source then waits in Qt's event processing.
LoopWait runLoopUntil(QAbstractEventDispatcher& dispatcher, std::int64_t endNs);

// Makes the application's event loop wake at `ns` on the steady clock, to
// the nanosecond as far as the system allows. False, having set nothing,
// where it cannot: the tick source then wakes by a Qt timer.
bool wakeLoopAt(std::int64_t ns);
