#include "program_end.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/game_window.h"
#include "platform/process_end.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::vector<ExitRoutine> exitRoutines;

} // namespace

void registerExitRoutine(ExitRoutine routine)
{
    if (routine && std::find(exitRoutines.begin(), exitRoutines.end(), routine) == exitRoutines.end())
        exitRoutines.push_back(routine);
}

void runEventLoop()
{
    QApplication::exec();
}

void endProgram(int exitCode)
{
    silenceGameWindow();
    // Taken out first, so that a routine ending the program again runs none twice.
    const std::vector<ExitRoutine> routines = std::exchange(exitRoutines, {});
    for (const ExitRoutine routine : routines)
        routine();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // Ending at once skips the sanitizer's own leak check; a leak found here ends the
    // process with the sanitizer's code instead of exitCode.
    __lsan_do_leak_check();
#endif
    // Nothing further up the stack (a drop loop waiting in nested event
    // processing) may run again, so no unwinding and no Qt teardown.
    endProcessNow(exitCode);
}


