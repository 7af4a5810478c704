#include "text_input_restart.h"

#include <QtGlobal>

#ifdef TYPING_GAME_TEXT_INPUT_V3

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <QtWaylandClient/private/qwaylanddisplay_p.h>
#include <QtWaylandClient/private/qwaylandinputdevice_p.h>
#include <QtWaylandClient/private/qwaylandintegration_p.h>
#include <QtWaylandClient/private/qwaylandtextinputv3_p.h>
#include <QtWaylandClient/private/qwaylandwindow_p.h>

#include <cstring>

namespace {

using QtWaylandClient::QWaylandTextInputv3;

// The classes below are Qt's private ones, laid out as this build saw them:
// only the Qt the game was built against may be reached through them.
bool sameQtAsBuilt()
{
    return std::strcmp(qVersion(), QT_VERSION_STR) == 0;
}

// Qt's text input when it is the text-input-v3 object: Qt keeps the
// manager of the one protocol it speaks, and gives each seat a text input
// of that protocol.
QWaylandTextInputv3* qtTextInputV3()
{
    auto* integration = QtWaylandClient::QWaylandIntegration::instance();
    if (integration == nullptr || QGuiApplicationPrivate::platformIntegration() != integration)
        return nullptr;
    QtWaylandClient::QWaylandDisplay* display = integration->display();
    if (display == nullptr || display->textInputManagerv3() == nullptr)
        return nullptr;
    QtWaylandClient::QWaylandInputDevice* seat = display->defaultInputDevice();
    if (seat == nullptr || seat->textInput() == nullptr)
        return nullptr;
    return static_cast<QWaylandTextInputv3*>(seat->textInput());
}

// Qt's answers to the compositor's leave and enter events. Qt's leave
// disables the text input; its enter enables it and sends the focused box's
// state, all of it where Qt first forgets what it sent last (Qt 6.11), what
// changed where it does not (Qt 6.8).
struct CompositorEvents : QWaylandTextInputv3 {
    static void leave(QWaylandTextInputv3& textInput, ::wl_surface* surface)
    {
        (textInput.*&CompositorEvents::zwp_text_input_v3_leave)(surface);
    }
    static void enter(QWaylandTextInputv3& textInput, ::wl_surface* surface)
    {
        (textInput.*&CompositorEvents::zwp_text_input_v3_enter)(surface);
    }
};

} // namespace

bool restartWaylandTextInput()
{
    static const bool off = qEnvironmentVariableIsSet("TYPING_GAME_NO_TEXT_INPUT_RESTART") || !sameQtAsBuilt();
    // The compositor enters the text input on the surface that has the keyboard.
    QWindow* window = QGuiApplication::focusWindow();
    if (off || window == nullptr || window->handle() == nullptr)
        return false;
    QWaylandTextInputv3* textInput = qtTextInputV3();
    if (textInput == nullptr)
        return false;
    ::wl_surface* surface = static_cast<QtWaylandClient::QWaylandWindow*>(window->handle())->wlSurface();
    if (surface == nullptr)
        return false;
    // Each step is committed on its own: a compositor applies the enabled
    // state at a commit, and disabled then enabled within one commit is no
    // change to it. Qt's own commit() keeps the serial Qt compares the
    // compositor's answers with in step; a commit that repeats one Qt's
    // handler made already changes nothing.
    QtWaylandClient::QWaylandTextInputInterface& qtSide = *textInput;
    CompositorEvents::leave(*textInput, surface);
    qtSide.commit();
    CompositorEvents::enter(*textInput, surface);
    qtSide.commit();
    return true;
}

#else

bool restartWaylandTextInput()
{
    return false;
}

#endif
