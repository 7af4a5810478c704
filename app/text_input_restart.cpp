#include "text_input_restart.h"

#include <QtGlobal>

#ifdef TYPING_GAME_TEXT_INPUT_V3

#include <QGuiApplication>
#include <QtGui/private/qguiapplication_p.h>
#include <QtWaylandClient/private/qwaylanddisplay_p.h>
#include <QtWaylandClient/private/qwaylandinputdevice_p.h>
#include <QtWaylandClient/private/qwaylandintegration_p.h>
#include <QtWaylandClient/private/qwaylandtextinputv3_p.h>

#include <cstring>

namespace {

// The classes below are Qt's private ones, laid out as this build saw them:
// only the Qt the game was built against may be reached through them.
bool sameQtAsBuilt()
{
    return std::strcmp(qVersion(), QT_VERSION_STR) == 0;
}

// Qt's text input when it is the text-input-v3 object: Qt keeps the
// manager of the one protocol it speaks, and gives each seat a text input
// of that protocol.
QtWaylandClient::QWaylandTextInputv3* qtTextInputV3()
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
    return static_cast<QtWaylandClient::QWaylandTextInputv3*>(seat->textInput());
}

} // namespace

bool restartWaylandTextInput()
{
    static const bool off = qEnvironmentVariableIsSet("TYPING_GAME_NO_TEXT_INPUT_RESTART") || !sameQtAsBuilt();
    // The compositor enters the text input on the surface that has the keyboard.
    if (off || QGuiApplication::focusWindow() == nullptr)
        return false;
    QtWaylandClient::QWaylandTextInputv3* textInput = qtTextInputV3();
    if (textInput == nullptr)
        return false;
    // The requests go out on Qt's object; its own commit() keeps the serial
    // Qt compares the compositor's answers with in step.
    QtWayland::zwp_text_input_v3& protocol = *textInput;
    QtWaylandClient::QWaylandTextInputInterface& qtSide = *textInput;
    protocol.disable();
    qtSide.commit();
    protocol.enable();
    qtSide.commit();
    return true;
}

#else

bool restartWaylandTextInput()
{
    return false;
}

#endif
