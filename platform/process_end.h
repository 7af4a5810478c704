// The end of the process at once: no exit routines, no static destructors, no
// unwinding, and no library's own clean-up (Qt's among them). One
// implementation per system (process_end_posix.cpp, process_end_windows.cpp).
#pragma once

// Makes standard error pass its bytes as they are. A report carries its own
// "\r\n" line ends, which Windows' C runtime would otherwise turn into
// "\r\r\n"; elsewhere the bytes pass as they are already.
void writeStandardErrorAsBytes();

// Callers flush their output first. On POSIX systems the parent sees the code's
// low eight bits (-1 as 255); Windows keeps all 32.
[[noreturn]] void endProcessNow(int exitCode);
