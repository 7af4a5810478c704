#include "run_program.h"

#include <QApplication>

#include "app/fatal_error_box.h"
#include "app/game_window.h"
#include "app/program_life.h"
#include "game/game_handlers.h"

namespace {

void onWindowCloseQuery()
{
    endProgram(0);
}

} // namespace

int runProgram(int argc, char** argv)
{
    routeFatalErrorsToReport();
    QApplication application(argc, argv);
    registerExitRoutine(onProgramExit);
    EventBindings bindings = gameEventBindings();
    bindings.onWindowCloseQuery = onWindowCloseQuery;
    loadGameWindow(bindings);
    runEventLoop();
    return 0;
}
