#include "record_box.h"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>

#include "app/record_accessible.h"

namespace {

QString paragraphsFromLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// An appended text as one paragraph after its first line end: the lines after
// it are kept apart by line separators, which the box shows and gives back
// (toPlainText) as line ends all the same. A paragraph keeps a layout of its
// own for as long as the box lives; an entry of four lines in one paragraph
// keeps one instead of four.
QString entryFromLines(const QString& text)
{
    const qsizetype first = text.indexOf(QStringLiteral("\r\n"));
    if (first < 0)
        return text;
    QString rest = text.mid(first + 2);
    rest.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    return text.left(first) + QLatin1Char('\n') + rest;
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
        insertPlainText(entryFromLines(text));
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
