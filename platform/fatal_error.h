// The end of the process on a fatal error: the presenter shows the report,
// then the process ends with exit code -1, without the exit routines.
#pragma once

#include <optional>
#include <string_view>

// Shows a fatal error: its code and message (GBK) when present, and the
// routine where it arose.
using FatalErrorPresenter = void (*)(std::optional<int> code, std::string_view message, std::string_view where);

// Shows the error through the presenter and ends the process with exit code -1.
[[noreturn]] void reportFatalError(std::optional<int> code, std::string_view message,
                                   std::string_view where = {});

// nullptr restores the default, which writes the parts to standard error as
// they are: it knows no encoding, so programs install a presenter that does.
void setFatalErrorPresenter(FatalErrorPresenter presenter);
