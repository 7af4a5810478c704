/*
 * Reports a fatal error through a replaceable presenter and then ends the process at once. The
 * default presenter prints, for example, "fatal error 5: message (load)", leaving out the code and
 * the parentheses when they are absent.
 */
#include "fatal_error.h"

#include <cstdio>

#include "process_end.h"

namespace {

void presentPartsAsTheyAre(std::optional<int> code, std::string_view message, std::string_view where)
{
    std::fputs("fatal error", stderr);
    if (code)
        std::fprintf(stderr, " %d", *code);
    std::fputs(": ", stderr);
    std::fwrite(message.data(), 1, message.size(), stderr);
    if (!where.empty()) {
        std::fputs(" (", stderr);
        std::fwrite(where.data(), 1, where.size(), stderr);
        std::fputc(')', stderr);
    }
    std::fputc('\n', stderr);
}

FatalErrorPresenter currentPresenter = presentPartsAsTheyAre;

} // namespace

void reportFatalError(std::optional<int> code, std::string_view message, std::string_view where)
{
    writeStandardErrorAsBytes();
    currentPresenter(code, message, where);
    // Both streams are flushed here because the process ends without the exit routines that would
    // flush them.
    std::fflush(stdout);
    std::fflush(stderr);
    endProcessNow(-1); // the exit routines do not run
}

void setFatalErrorPresenter(FatalErrorPresenter presenter)
{
    currentPresenter = presenter ? presenter : presentPartsAsTheyAre;
}
