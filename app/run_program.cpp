#include "run_program.h"

#include <QApplication>

#include "app/fatal_error_box.h"
#include "app/game_window.h"
#include "app/program_life.h"

int runProgram(int argc, char** argv)
{
    routeFatalErrorsToReport();
    QApplication application(argc, argv);
    EventBindings bindings;
    bindings.onWindowCloseQuery = [] { endProgram(0); };
    loadGameWindow(bindings);
    runEventLoop();
    return 0;
}
