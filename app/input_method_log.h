// The log of the input method events the answer box receives, for the tests
// of real input methods: they read the composition from outside the process,
// where the accessibility bus shows committed text only.
//
// Off unless Qt's logging rules switch on typing.preedit's debug messages,
// e.g. QT_LOGGING_RULES=typing.preedit.debug=true. Each event is one line
// "input method: pre-edit [...] commit [...]" through Qt's message handler,
// which writes it to standard error after the category's name.
#pragma once

#include <QLoggingCategory>

class QInputMethodEvent;

Q_DECLARE_LOGGING_CATEGORY(inputMethodLog)

void logInputMethodEvent(const QInputMethodEvent& event);
