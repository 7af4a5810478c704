// The fatal error report: the message, then the end of the process with exit
// code -1, without the exit routines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Builds the report text (GBK): "运行时出错!\r\n", the code and message
// sections when present, then the routine where the error arose.
std::string fatalErrorText(std::optional<int> code, std::string_view message, std::string_view where);

// Shows the report and ends the process with exit code -1. The presenter shows
// the text (a message box once the window exists); it defaults to standard error.
[[noreturn]] void reportFatalError(std::optional<int> code, std::string_view message,
                                   std::string_view where = {});

using FatalErrorPresenter = void (*)(std::string_view reportText);
// The default presenter: the report as UTF-8 on standard error.
void presentFatalErrorOnStandardError(std::string_view reportText);
void setFatalErrorPresenter(FatalErrorPresenter presenter);
