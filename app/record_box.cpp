#include "record_box.h"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

#include <cmath>

#include "app/record_accessible.h"

namespace {

QString paragraphsFromLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Every paragraph keeps a layout of its own for as long as the box lives, so
// appended lines share paragraphs: their line ends become line separators,
// which the box shows and gives back (toPlainText) as line ends all the same.
// A paragraph takes appended lines until it holds this many separators: beyond
// that the memory per entry falls no further, and each append lays out more.
constexpr int separatorsPerParagraph = 16;

// An appended text with its line ends as separators; with `newParagraph` the
// first one ends the paragraph instead.
QString appendedLines(const QString& text, bool newParagraph)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    if (newParagraph) {
        if (const qsizetype first = lines.indexOf(QChar::LineSeparator); first >= 0)
            lines[first] = QLatin1Char('\n');
    }
    return lines;
}

} // namespace

RecordBox::RecordBox(QWidget* parent) : QPlainTextEdit(parent)
{
    installRecordAccessible();
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Reachable by setFocus only: no tab stop, and the overlay takes the mouse.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!changingByProgram_)
            emit contentChanged();
    });
}

bool RecordBox::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        watchScreen();
        keepFrameWhole();
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // The scale can also change on the same screen.
    if (event->type() == QEvent::DevicePixelRatioChange)
        keepFrameWhole();
#endif
    return QPlainTextEdit::event(event);
}

void RecordBox::watchScreen()
{
    // A window gets its handle when it is first shown, and a new one if it is
    // created again; by the time the handle reports a new screen, its scale
    // is that screen's.
    QWindow* handle = window()->windowHandle();
    if (handle == watchedWindow_)
        return;
    if (watchedWindow_ != nullptr)
        disconnect(watchedWindow_, &QWindow::screenChanged, this, &RecordBox::keepFrameWhole);
    watchedWindow_ = handle;
    if (handle != nullptr)
        connect(handle, &QWindow::screenChanged, this, &RecordBox::keepFrameWhole);
}

// At a scale that is not whole (1.25, 1.5) the frame's right and bottom lines
// fall on the screen pixels where the text area's edge is painted over them.
// One logical pixel less of text area on those sides leaves the lines whole.
void RecordBox::keepFrameWhole()
{
    const qreal scale = devicePixelRatioF();
    const int margin = scale == std::floor(scale) ? 0 : 1;
    setViewportMargins(0, 0, margin, margin);
}

QString RecordBox::content() const
{
    return toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void RecordBox::replaceContent(const QString& text)
{
    {
        const QScopedValueRollback guard(changingByProgram_, true);
        setPlainText(paragraphsFromLines(text));
    }
    emit contentChanged();
}

void RecordBox::appendAtEnd(const QString& text)
{
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
    {
        const QScopedValueRollback guard(changingByProgram_, true);
        // Turning undo off for the insert also drops the history before it.
        document()->setUndoRedoEnabled(false);
        // The heading stays a paragraph of its own: it is rewritten after every answer.
        const bool newParagraph = document()->blockCount() == 1
            || document()->lastBlock().text().count(QChar::LineSeparator) >= separatorsPerParagraph;
        insertPlainText(appendedLines(text, newParagraph));
        document()->setUndoRedoEnabled(true);
    }
    ensureCursorVisible();
    emit contentChanged();
}

QString RecordBox::firstLine() const
{
    return document()->firstBlock().text();
}

void RecordBox::replaceFirstLine(const QString& text)
{
    {
        const QScopedValueRollback guard(changingByProgram_, true);
        QTextCursor line(document()->firstBlock());
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        document()->setUndoRedoEnabled(false);
        line.insertText(paragraphsFromLines(text));
        document()->setUndoRedoEnabled(true);
    }
    emit contentChanged();
}
