#include "record_accessible.h"

#include <memory>

#include <QAccessibleWidget>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

// Both are one character in the document and one "\n" in the text read out,
// so offsets on the interface are the document's own.
QString withLineEnds(QString text)
{
    return text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'))
        .replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
}

struct Range {
    int start;
    int end;
};

// The line holding the cursor, without its line end: a line ends at the end of
// its paragraph or at a line separator.
Range lineAt(const QTextCursor& cursor)
{
    const QTextBlock block = cursor.block();
    const QString text = block.text();
    const int inBlock = cursor.position() - block.position();
    const int start = inBlock == 0 ? 0 : int(text.lastIndexOf(QChar::LineSeparator, inBlock - 1)) + 1;
    qsizetype end = text.indexOf(QChar::LineSeparator, inBlock);
    if (end < 0)
        end = text.size();
    return {block.position() + start, block.position() + int(end)};
}

// The word around a position of a line, as a text cursor finds the start and
// the end of a word in a paragraph that holds the line alone.
Range wordIn(const QString& line, int position)
{
    QTextDocument alone(line);
    QTextCursor cursor(&alone);
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::StartOfWord);
    const int start = cursor.position();
    cursor.movePosition(QTextCursor::EndOfWord);
    return {start, cursor.position()};
}

// The sentence around a position of a line: from the sentence boundary at or
// before it to the next one, the line's ends where there is none.
Range sentenceIn(const QString& line, int position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, line);
    finder.setPosition(position);
    int start = position;
    if (!finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem))
        start = int(finder.toPreviousBoundary());
    const int end = int(finder.toNextBoundary());
    return {start < 0 ? 0 : start, end < 0 ? int(line.size()) : end};
}

class RecordAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
public:
    explicit RecordAccessible(QPlainTextEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectableText = true;
        state.multiLine = true;
        if (box()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        return state;
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return box()->toPlainText();
        return QAccessibleWidget::text(type);
    }

    void setText(QAccessible::Text type, const QString& text) override
    {
        if (type != QAccessible::Value)
            QAccessibleWidget::setText(type, text);
        else if (!box()->isReadOnly())
            box()->setPlainText(text);
    }

    // QAccessibleTextInterface
    QString text(int startOffset, int endOffset) const override
    {
        return withLineEnds(cursorOver(startOffset, endOffset).selectedText());
    }

    int characterCount() const override
    {
        QTextCursor cursor = box()->textCursor();
        cursor.movePosition(QTextCursor::End);
        return cursor.position();
    }

    int cursorPosition() const override { return box()->textCursor().position(); }

    void setCursorPosition(int position) override
    {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(position);
        box()->setTextCursor(cursor);
    }

    int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = box()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = box()->textCursor();
        cursor.clearSelection();
        box()->setTextCursor(cursor);
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            box()->setTextCursor(cursorOver(startOffset, endOffset));
    }

    // Before an offset lies the last unit that ends at or before it, after it
    // the first unit that starts after it; where there is none the text is
    // empty and its offsets -1.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        if (!holds(offset))
            return textOver(nowhere, startOffset, endOffset);
        Range unit = unitAt(offset, type);
        for (int position = unit.start - 1; unit.end > offset; --position) {
            if (position < 0)
                return textOver(nowhere, startOffset, endOffset);
            unit = unitAt(position, type);
        }
        return textOver(unit, startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        return textOver(holds(offset) ? unitAt(offset, type) : nowhere, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        if (!holds(offset))
            return textOver(nowhere, startOffset, endOffset);
        Range unit = unitAt(offset, type);
        for (int position = unit.end; unit.start <= offset; ++position) {
            if (position > characterCount())
                return textOver(nowhere, startOffset, endOffset);
            unit = unitAt(position, type);
        }
        return textOver(unit, startOffset, endOffset);
    }

    // Where the character shows on screen. Qt's own answer for a QPlainTextEdit
    // puts every paragraph at the top of the box and misses offsets by the
    // scroll position in lines; this one asks the box where its caret would be.
    QRect characterRect(int offset) const override
    {
        const QString character = text(offset, offset + 1);
        if (offset < 0 || offset >= characterCount() || character.isEmpty())
            return {};
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(offset);
        const QRect caret = box()->cursorRect(cursor);
        const QFontMetrics metrics(box()->font());
        const QRect rect(caret.left(), caret.top(), metrics.horizontalAdvance(character), caret.height());
        return QRect(box()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }

    // The character under a point of the box, or -1.
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint inViewport = box()->viewport()->mapFromGlobal(point);
        if (!box()->viewport()->rect().contains(inViewport))
            return -1;
        // The nearest caret is before or after the character.
        const int caret = box()->cursorForPosition(inViewport).position();
        if (characterRect(caret).contains(point))
            return caret;
        if (caret > 0 && characterRect(caret - 1).contains(point))
            return caret - 1;
        return -1;
    }

    // Qt does not scroll a QPlainTextEdit for this either.
    void scrollToSubstring(int, int) override {}

    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        cursorOver(startOffset, endOffset).removeSelectedText();
    }

    void insertText(int offset, const QString& text) override
    {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(offset);
        cursor.insertText(text);
    }

    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        QTextCursor cursor = cursorOver(startOffset, endOffset);
        cursor.removeSelectedText();
        cursor.insertText(text);
    }

private:
    QPlainTextEdit* box() const { return static_cast<QPlainTextEdit*>(widget()); }

    static constexpr Range nowhere{-1, -1};

    bool holds(int offset) const { return offset >= 0 && offset <= characterCount(); }

    // The unit at an offset of the text. Words, sentences and paragraphs are
    // found in the line alone, as in a paragraph of its own; lines are the
    // box's lines as it lays them out; a character is one as the caret moves.
    Range unitAt(int offset, QAccessible::TextBoundaryType type) const
    {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(offset);
        const Range line = lineAt(cursor);
        switch (type) {
        case QAccessible::CharBoundary:
            cursor.movePosition(QTextCursor::NextCharacter);
            return {offset, cursor.position()};
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: {
            const QString lineText = text(line.start, line.end);
            const int inLine = offset - line.start;
            const Range range =
                type == QAccessible::WordBoundary ? wordIn(lineText, inLine) : sentenceIn(lineText, inLine);
            return {line.start + range.start, line.start + range.end};
        }
        case QAccessible::LineBoundary: {
            cursor.movePosition(QTextCursor::StartOfLine);
            const int start = cursor.position();
            cursor.movePosition(QTextCursor::EndOfLine);
            return {start, cursor.position()};
        }
        case QAccessible::ParagraphBoundary:
            return line;
        case QAccessible::NoBoundary:
            break;
        }
        return {0, characterCount()};
    }

    // A box that is never shown, holding one line of the record for Qt's own
    // interface to read: a document of its own, filled again only when
    // another line is asked for or the record changes.
    QPlainTextEdit* lineBoxHolding(const Range& line) const;

    QTextCursor cursorOver(int startOffset, int endOffset) const
    {
        QTextCursor cursor = box()->textCursor();
        cursor.setPosition(startOffset);
        cursor.setPosition(endOffset, QTextCursor::KeepAnchor);
        return cursor;
    }

    QString textOver(Range range, int* startOffset, int* endOffset) const
    {
        *startOffset = range.start;
        *endOffset = range.end;
        return range.start < 0 ? QString() : text(range.start, range.end);
    }

    mutable std::unique_ptr<QPlainTextEdit> lineBox_;
    // The record's line the line box holds, and the record's document it
    // was taken from; nowhere when it must be filled again.
    mutable Range heldLine_ = nowhere;
    mutable QPointer<QTextDocument> heldFrom_;
    mutable QMetaObject::Connection recordChange_;
};

QPlainTextEdit* RecordAccessible::lineBoxHolding(const Range& line) const
{
    if (!lineBox_) {
        lineBox_ = std::make_unique<QPlainTextEdit>();
        // The box's first document is its own, which it deletes as it takes this one.
        auto* lineAlone = new QTextDocument(lineBox_.get());
        lineAlone->setDocumentLayout(new QPlainTextDocumentLayout(lineAlone));
        lineAlone->setUndoRedoEnabled(false);
        lineBox_->setDocument(lineAlone);
    }
    QTextDocument* record = box()->document();
    if (heldFrom_ != record) {
        QObject::disconnect(recordChange_);
        recordChange_ = QObject::connect(record, &QTextDocument::contentsChange, lineBox_.get(),
                                         [this] { heldLine_ = nowhere; });
        heldFrom_ = record;
        heldLine_ = nowhere;
    }
    if (heldLine_.start == line.start && heldLine_.end == line.end)
        return lineBox_.get();

    QTextDocument* lineAlone = lineBox_->document();
    lineAlone->clear();
    QTextCursor from = box()->textCursor();
    from.setPosition(line.start);
    QTextCursor into(lineAlone);
    into.setBlockFormat(from.blockFormat());
    into.setBlockCharFormat(from.block().charFormat());
    into.insertFragment(QTextDocumentFragment(cursorOver(line.start, line.end)));
    // The line's end is a paragraph's end there, not the end of the text.
    into.insertBlock();
    heldLine_ = line;
    return lineBox_.get();
}

// A run ends where the line or the character format does. Qt's own
// interface answers for a box that holds the line alone, with the record's
// formats, so the names and values are the ones Qt gives on whichever version
// runs; the run is moved back to where the line stands in the record.
QString RecordAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    if (offset == -2)
        offset = cursorPosition();
    const int count = characterCount();
    if (offset == -1 || offset == count)
        offset = count - 1;
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }

    QTextCursor cursor = box()->textCursor();
    cursor.setPosition(offset);
    const Range line = lineAt(cursor);
    QAccessibleTextInterface* own = QAccessible::queryAccessibleInterface(lineBoxHolding(line))->textInterface();
    const QString attributes = own->attributes(offset - line.start, startOffset, endOffset);
    *startOffset += line.start;
    *endOffset += line.start;
    return attributes;
}

QAccessibleInterface* recordAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("RecordBox") && object != nullptr && object->isWidgetType())
        return new RecordAccessible(static_cast<QPlainTextEdit*>(object));
    return nullptr;
}

} // namespace

void installRecordAccessible()
{
    static const bool installed = (QAccessible::installFactory(recordAccessible), true);
    Q_UNUSED(installed);
}
