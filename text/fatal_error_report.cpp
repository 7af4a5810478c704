/*
 * Formats a fatal error report in GBK and writes it to standard error as UTF-8, followed by a
 * newline. Each section is added only when its part is given: a code that is set, or a message or
 * location that is nonempty.
 */
#include "fatal_error_report.h"

#include <cstdio>

#include "gbk.h"

std::string fatalErrorText(std::optional<int> code, std::string_view message, std::string_view where)
{
    std::string text = "运行时出错!\r\n"_gbk;
    if (code)
        text += "\r\n错误代码："_gbk + std::to_string(*code) + "\r\n";
    if (!message.empty())
        text += "\r\n错误信息："_gbk + std::string(message) + "\r\n";
    if (!where.empty())
        text += "\r\n出错位置："_gbk + std::string(where) + "\r\n";
    return text;
}

void presentFatalErrorOnStandardError(std::optional<int> code, std::string_view message, std::string_view where)
{
    const std::string utf8 = utf8FromGbk(fatalErrorText(code, message, where));
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
}
