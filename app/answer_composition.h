// The composition in progress in the answer box, as the input method last
// sent it. It is not the box's content, and a box emptied by the program
// shows it again at its cursor.
#pragma once

#include <QInputMethodEvent>
#include <QList>
#include <QString>

class AnswerComposition {
public:
    // Takes the pre-edit of an event the box receives.
    void follow(const QInputMethodEvent& event);
    // The input method holds nothing: it was reset.
    void clear();
    bool isEmpty() const { return preedit_.isEmpty(); }
    // An event that shows the composition again, committing nothing.
    QInputMethodEvent shownAgain() const;

private:
    QString preedit_;
    QList<QInputMethodEvent::Attribute> attributes_;
};
