/*
 * Builds the GBK fatal error report, hands it to a replaceable presenter, then ends the process at
 * once. currentPresenter is the shared state that setFatalErrorPresenter changes. reportFatalError
 * formats the report with fatalErrorText, presents it, flushes both standard streams and calls
 * _exit.
 */
#include "fatal_error.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "gbk.h"
#include "text_ops.h"

namespace {

// Starts as the standard error presenter, so a report made before any presenter is set still
// shows.
FatalErrorPresenter currentPresenter = presentFatalErrorOnStandardError;

} // namespace

void presentFatalErrorOnStandardError(std::string_view reportText)
{
    // The report is GBK, so it is converted before being written.
    const std::string utf8 = utf8FromGbk(reportText);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fputc('\n', stderr);
}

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

void reportFatalError(std::optional<int> code, std::string_view message, std::string_view where)
{
    currentPresenter(fatalErrorText(code, message, where));
    // _exit does not flush stdio buffers, so pending output is flushed here.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(255); // exit code -1: the exit routines do not run
}

void setFatalErrorPresenter(FatalErrorPresenter presenter)
{
    // A null presenter restores the default, so currentPresenter is never null when called.
    currentPresenter = presenter ? presenter : presentFatalErrorOnStandardError;
}
