/*
 * _exit ends the process at once, and standard error needs no change here.
 */
#include "process_end.h"

#include <unistd.h>

void endProcessNow(int exitCode)
{
    _exit(exitCode);
}

void writeStandardErrorAsBytes()
{
}
