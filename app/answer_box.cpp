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

#include <QList>
#include <algorithm>
#include <cstdio>

#include "app/qt_text.h"
#include "app/text_input_restart.h"
#include "text/gbk.h"

namespace {

// The last guard for any edit path that the box does not trim itself (typed
// key text, undo of a foreign state): a change past the limit is undone whole.
class GbkByteLimit : public QValidator {
public:
    GbkByteLimit(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}

    State validate(QString& input, int&) const override
    {
        const int bytes = gbkByteLength(input);
        return bytes >= 0 && bytes <= maxBytes_ ? Acceptable : Invalid;
    }

private:
    int maxBytes_;
};

// A single-line box takes a pasted text up to its first line break.
QString firstLine(const QString& text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return end < 0 ? text : text.left(end);
}

// Tests of real input methods read the composition from outside the process,
// where the accessibility bus shows committed text only.
void logInputMethodEventIfAsked(const QInputMethodEvent& event)
{
    if (qEnvironmentVariableIsSet("TYPING_GAME_LOG_PREEDIT"))
        std::fprintf(stderr, "input method: pre-edit [%s] commit [%s]\n",
                     event.preeditString().toUtf8().constData(), event.commitString().toUtf8().constData());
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
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (parent != nullptr)
        parent->installEventFilter(this);
    setValidator(new GbkByteLimit(maxBytes, this));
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
        QInputMethodEvent shownAgain(composition_, compositionAttributes_);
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
    logInputMethodEventIfAsked(*event);
    composition_ = event->preeditString();
    compositionAttributes_ = event->attributes();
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

void AnswerBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this] { pasteWhatFits(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

void AnswerBox::paintEvent(QPaintEvent* event)
{
    const qreal scale = devicePixelRatioF();
    if (parentLook_.isNull() || parentLook_.devicePixelRatio() != scale) {
        parentLook_ = QPixmap((QSizeF(size()) * scale).toSize());
        parentLook_.setDevicePixelRatio(scale);
        parentLook_.fill(palette().color(QPalette::Window));
        // The window and each widget between it and the box, bottom first,
        // each with its own painting only: the box's siblings do not reach it.
        QList<QWidget*> under;
        for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
            under.prepend(ancestor);
            if (ancestor->isWindow())
                break;
        }
        for (QWidget* ancestor : under) {
            const QRect place(mapTo(ancestor, QPoint(0, 0)), size());
            ancestor->render(&parentLook_, QPoint(), QRegion(place),
                             ancestor->isWindow() || ancestor->autoFillBackground() ? QWidget::DrawWindowBackground
                                                                                    : QWidget::RenderFlags());
        }
    }
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, parentLook_);
    }
    QLineEdit::paintEvent(event);
}

void AnswerBox::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        parentLook_ = QPixmap();
        break;
    case QEvent::ParentChange:
        parentLook_ = QPixmap();
        if (parentWidget() != nullptr)
            parentWidget()->installEventFilter(this);
        break;
    default:
        break;
    }
    QLineEdit::changeEvent(event);
}

void AnswerBox::resizeEvent(QResizeEvent* event)
{
    parentLook_ = QPixmap();
    QLineEdit::resizeEvent(event);
}

void AnswerBox::moveEvent(QMoveEvent* event)
{
    parentLook_ = QPixmap();
    QLineEdit::moveEvent(event);
}

bool AnswerBox::eventFilter(QObject* watched, QEvent* event)
{
    // A resized parent draws its frame elsewhere, and a palette of its own
    // does not reach a box whose colours are all set.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::PaletteChange))
        parentLook_ = QPixmap();
    return QLineEdit::eventFilter(watched, event);
}
