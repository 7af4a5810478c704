/*
 * Keeps a copy of the pre-edit and attributes of the last input method event, so shownAgain can
 * replay them with no commit string.
 */
#include "answer_composition.h"

void AnswerComposition::follow(const QInputMethodEvent& event)
{
    preedit_ = event.preeditString();
    attributes_ = event.attributes();
}

void AnswerComposition::clear()
{
    preedit_.clear();
    attributes_.clear();
}

QInputMethodEvent AnswerComposition::shownAgain() const
{
    return QInputMethodEvent(preedit_, attributes_);
}
