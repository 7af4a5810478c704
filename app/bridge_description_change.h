// A description change with its text, sent on the connection of Qt's
// accessibility bridge. Built only against a Qt older than 6.8, which has no
// announcement event.
#pragma once

#include <QString>

class QWidget;

// Qt 6.4's own description-change event on Linux names the object but
// carries no text, and Orca, which speaks a change of the focused object's
// description from the event's text, then says nothing. This sends a
// description change with its text, leaving the widget's own description as
// it is, on the connection that Qt's accessibility bridge opened to the
// accessibility bus and from the object path the bridge gives the widget.
// Both belong to Qt's insides: where the connection or the widget's object
// on it is not found, and with TYPING_GAME_NO_BRIDGE_SIGNAL set, nothing is
// sent and the result is false.
bool sendDescriptionWithText(QWidget* widget, const QString& description);
