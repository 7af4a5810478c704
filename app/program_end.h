// How the program ends: the routines that run at its end, the main event loop
// that runs until then, and the end of the process itself.
#pragma once

using ExitRoutine = void (*)();

// Appends the routine unless it is already registered.
void registerExitRoutine(ExitRoutine routine);
// The main event loop; returns when a quit request is taken.
void runEventLoop();
// The window raises no event from now on; the exit routines run once each, in order;
// output is flushed and the process ends at once with the code, also from
// inside nested event processing.
[[noreturn]] void endProgram(int exitCode);

