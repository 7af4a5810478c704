// The exit code of a fatal error, -1, as the parent process sees it.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
inline constexpr int fatalExitCode = -1;
#else
inline constexpr int fatalExitCode = 255;
#endif
