#include "run_program.h"

#include <QApplication>

#include "game_window.h"

int runProgram(int argc, char** argv)
{
    QApplication application(argc, argv);
    loadGameWindow(EventBindings{});
    return application.exec();
}
