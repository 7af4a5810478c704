// The fatal error report as the player reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Builds the report text (GBK): "运行时出错!\r\n", the code and message
// sections when present, then the routine where the error arose.
std::string fatalErrorText(std::optional<int> code, std::string_view message, std::string_view where);

// A fatal error presenter: the report as UTF-8 on standard error.
void presentFatalErrorOnStandardError(std::optional<int> code, std::string_view message, std::string_view where);
