#include "run_program.h"

#include <QApplication>

#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "app/fatal_error_box.h"
#include "app/game_window.h"
#include "app/program_life.h"
#include "game/game_handlers.h"

namespace {

void onWindowCloseQuery()
{
    endProgram(0);
}

// Qt also writes the window's caption in the locale's own encoding, for window
// managers that read only the old title property; under a locale that is not
// UTF-8 (LANG=C) "打字游戏" would not survive that. The game's own texts never
// depend on the locale.
void useUtf8CharacterType()
{
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

} // namespace

int runProgram(int argc, char** argv)
{
    routeFatalErrorsToReport();
    QApplication application(argc, argv);
    useUtf8CharacterType();
    registerExitRoutine(onProgramExit);
    EventBindings bindings = gameEventBindings();
    bindings.onWindowCloseQuery = onWindowCloseQuery;
    loadGameWindow(bindings);
    runEventLoop();
    return 0;
}
