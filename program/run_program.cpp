#include "run_program.h"

#include <QApplication>

#include "app/fatal_error_box.h"
#include "app/game_fonts.h"
#include "app/game_window.h"
#include "app/program_end.h"
#include "game/game_handlers.h"
#include "game_wiring.h"
#include "system_locale.h"
#include "platform/fatal_error.h"
#include "text/gbk.h"

namespace {

void onWindowCloseQuery()
{
    endProgram(0);
}

void connectProgram(GameWindow& window)
{
    connectGameHandlers(window);
    QObject::connect(&window, &GameWindow::closeRequested, onWindowCloseQuery);
}

// Without such a face every character of the game is an empty box; the
// report is also in English, which any face can show.
void requireSimplifiedChineseFont()
{
    if (simplifiedChineseFaceInstalled())
        return;
    reportFatalError(std::nullopt, missingSimplifiedChineseFontReport(), "runProgram");
}

} // namespace

// The answer box, the record and the caret repaint through Qt's X11 backing
// store (the canvas puts its own pixels). Sharing its pixels with the X server,
// the store waits for the server's reply before painting over what the server
// may not have read yet; sent in the requests, a repaint's few kilobytes need
// no reply, and the game wakes a fifth to a third less often while the player
// types or skips. QT_XCB_NO_MITSHM is Qt's xcb platform's own, read once as it
// connects: set to any value, the store takes no shared memory. Where it is
// not read (another platform, a Qt without it) the store keeps Qt's default,
// which shows the same pixels. A player's own setting stays, and
// TYPING_GAME_MITSHM leaves Qt's default.
void sendStorePixelsInRequests()
{
    if (qEnvironmentVariableIsSet("TYPING_GAME_MITSHM"))
        return;
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

int runProgram(int argc, char** argv)
{
    routeFatalErrorsToReport();
    sendStorePixelsInRequests();
    shapeTextInNeutralLanguage();
    QApplication application(argc, argv);
    noteDisplayOpened();
    // Wayland compositors match the window to its menu entry and icon by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(TYPING_GAME_APP_ID));
    useUtf8CharacterType();
    requireSimplifiedChineseFont();
    registerExitRoutine(onProgramExit);
    const std::unique_ptr<GameWindow> window = loadGameWindow(connectProgram);
    runEventLoop();
    return 0;
}
