/*
 * Writes one debug line per input method event, with its pre-edit and commit strings, under the
 * typing.preedit category.
 */
#include "input_method_log.h"

#include <QInputMethodEvent>

Q_LOGGING_CATEGORY(inputMethodLog, "typing.preedit", QtWarningMsg)

void logInputMethodEvent(const QInputMethodEvent& event)
{
    qCDebug(inputMethodLog, "input method: pre-edit [%s] commit [%s]", qUtf8Printable(event.preeditString()),
            qUtf8Printable(event.commitString()));
}
