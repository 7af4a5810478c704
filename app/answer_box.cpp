#include "answer_box.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <functional>
#include <utility>

#include "app/input_method_log.h"
#include "app/parent_look.h"
#include "app/qt_text.h"
#include "app/text_input_restart.h"
#include "text/gbk.h"

namespace {

// The last guard for any edit path that the box does not trim itself (typed
// key text, undo of a foreign state): a change past the limit is undone whole,
// as is one the box refuses.
class GbkByteLimit : public QValidator {
public:
    using Refusal = std::function<bool(const QString& input, int cursor)>;

    GbkByteLimit(int maxBytes, Refusal refuses, QObject* parent)
        : QValidator(parent), maxBytes_(maxBytes), refuses_(std::move(refuses))
    {
    }

    State validate(QString& input, int& cursor) const override
    {
        if (refuses_(input, cursor))
            return Invalid;
        const int bytes = gbkByteLength(input);
        return bytes >= 0 && bytes <= maxBytes_ ? Acceptable : Invalid;
    }

private:
    int maxBytes_;
    Refusal refuses_;
};

// A single-line box takes a pasted text up to its first line break.
QString firstLine(const QString& text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

} // namespace

QString answerInputThatFits(const QString& input, int byteBudget)
{
    QString fits;
    int used = 0;
    for (const uint code : input.toUcs4()) {
        const char32_t codePoint = code;
        const int bytes = gbkCharacterLength(codePoint);
        if (bytes < 0 || used + bytes > byteBudget)
            break;
        fits += QString::fromUcs4(&codePoint, 1);
        used += bytes;
    }
    return fits;
}

AnswerBox::AnswerBox(QWidget* parent) : QLineEdit(parent)
{
    // The caret blinks twice a second. Painted over a copy of what the parent
    // shows under the box, a blink repaints the box alone, not the group box
    // under it as well.
    parentLook_ = new ParentLook(this);
    setValidator(new GbkByteLimit(
        maxBytes, [this](const QString& input, int cursor) { return refusesMenuPaste(input, cursor); }, this));
    setAcceptDrops(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!changingByProgram_)
            emit contentChanged();
    });
}

void AnswerBox::replaceContent(const QString& text)
{
    if (this->text() != text) {
        const QScopedValueRollback guard(changingByProgram_, true);
        if (text.isEmpty()) {
            deleteCommittedText();
        } else {
            // setText() resets the input method, which then holds nothing.
            composition_.clear();
            setText(text);
        }
    }
    emit contentChanged();
}

void AnswerBox::deleteCommittedText()
{
    // Character by character at the cursor: a line edit commits the
    // composition in progress before it moves its cursor or selects, and
    // some input methods answer that commit with a reset.
    for (qsizetype left = text().size(); left > 0 && !text().isEmpty(); --left) {
        if (hasSelectedText() || cursorPosition() > 0)
            backspace();
        else
            del();
    }
    // The composition is shown where the cursor was when it last changed;
    // shown again, it stands at the cursor of the emptied box.
    if (!composition_.isEmpty()) {
        QInputMethodEvent shownAgain = composition_.shownAgain();
        QLineEdit::inputMethodEvent(&shownAgain);
    }
}

void AnswerBox::dropComposition()
{
    // Qt's IBus context keeps the last pre-edit even after the engine erased
    // it, and commits it at the next Enter or focus change; its reset forgets
    // it and resets the engine without committing.
    QGuiApplication::inputMethod()->reset();
    // On Wayland's text-input-v3 that reset stays inside Qt; the compositor's
    // input method drops its composition when the text input is disabled.
    restartWaylandTextInput();
    // An input method need not tell the box that its pre-edit is gone.
    QInputMethodEvent noPreedit;
    QCoreApplication::sendEvent(this, &noPreedit);
}

int AnswerBox::bytesLeftWithout(int start, int length) const
{
    const int bytes = gbkByteLength(text().remove(start, length));
    return bytes < 0 ? 0 : std::max(0, maxBytes - bytes);
}

void AnswerBox::inputMethodEvent(QInputMethodEvent* event)
{
    logInputMethodEvent(*event);
    composition_.follow(*event);
    const QString commit = event->commitString();
    if (commit.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // What the commit replaces: the selection, then the event's own range.
    QString kept = text();
    int cursor = cursorPosition();
    if (hasSelectedText()) {
        cursor = selectionStart();
        kept.remove(cursor, selectedText().size());
    }
    const int replaceFrom = std::clamp(cursor + event->replacementStart(), 0, int(kept.size()));
    kept.remove(replaceFrom, event->replacementLength());
    const int budget = std::max(0, maxBytes - std::max(0, gbkByteLength(kept)));
    const QString fits = answerInputThatFits(commit, budget);
    if (fits == commit) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The pre-edit passes untouched; a commit that cannot go in at all takes
    // nothing away either.
    QInputMethodEvent trimmed(event->preeditString(), event->attributes());
    if (!fits.isEmpty())
        trimmed.setCommitString(fits, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&trimmed);
    event->accept();
}

void AnswerBox::pasteWhatFits(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    const QString fits = answerInputThatFits(firstLine(QGuiApplication::clipboard()->text(mode)),
                                             bytesLeftWithout(start, length));
    if (!fits.isEmpty())
        insert(fits);
}

void AnswerBox::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteWhatFits(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void AnswerBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()
        && rect().contains(event->position().toPoint())) {
        deselect();
        pasteWhatFits(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// The menu's Paste is QLineEdit::paste(): the clipboard's whole text, line
// breaks and all, goes in at the cursor in place of the selection, unless the
// validator refuses the result; Ctrl+V takes what fits of its first line.
// While the menu is open, an edit that puts the clipboard's text just before
// the cursor is such a paste; one the box would not take whole is refused,
// and the box takes what fits of it once the menu's action is done.
void AnswerBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    contextMenu_ = menu;
    menuPasteRefused_ = false;
    // Connected after the menu's own, these run once each action has acted.
    for (QAction* action : menu->actions()) {
        connect(action, &QAction::triggered, this, [this] {
            if (std::exchange(menuPasteRefused_, false))
                pasteWhatFits(QClipboard::Clipboard);
        });
    }
    menu->popup(event->globalPos());
}

bool AnswerBox::refusesMenuPaste(const QString& input, int cursor)
{
    if (contextMenu_.isNull() || isReadOnly())
        return false;
    const QString pasted = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    const int start = cursor - int(pasted.size());
    if (pasted.isEmpty() || start < 0 || QStringView(input).mid(start, pasted.size()) != pasted)
        return false;
    const int bytesKept = gbkByteLength(QString(input).remove(start, pasted.size()));
    if (bytesKept >= 0 && answerInputThatFits(firstLine(pasted), std::max(0, maxBytes - bytesKept)) == pasted)
        return false;
    menuPasteRefused_ = true;
    return true;
}

void AnswerBox::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        parentLook_->paint(painter);
    }
    QLineEdit::paintEvent(event);
}
