#include "process_end.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

void endProcessNow(int exitCode)
{
    // ExitProcess would first call every library's detach routine, and Qt's
    // would tear down what the game's stack still uses; terminating skips them.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    // Termination of the own process does not return; should it, the exit
    // still happens.
    ExitProcess(static_cast<UINT>(exitCode));
}

void writeStandardErrorAsBytes()
{
    std::fflush(stderr);
    _setmode(_fileno(stderr), _O_BINARY);
}
