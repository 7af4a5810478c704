// The record box as a screen reader sees it, as the record changes under it.
#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include "app/record_box.h"

namespace {

QAccessibleTextInterface* accessibleText(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->textInterface() : nullptr;
}

// A run of text attributes as the interface gives it, written "attributes|start-end".
QString attributesAt(QAccessibleTextInterface* text, int offset)
{
    int start = 0;
    int end = 0;
    const QString attributes = text->attributes(offset, &start, &end);
    return attributes + QStringLiteral("|%1-%2").arg(start).arg(end);
}

enum Change { Bold, Colour, Size, Text };

// The same change made to a box's text: from `start`, `length` characters.
void change(QPlainTextEdit* box, Change kind, int start, int length)
{
    QTextCursor cursor(box->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    switch (kind) {
    case Bold:
        format.setFontWeight(QFont::Bold);
        break;
    case Colour:
        format.setForeground(Qt::red);
        break;
    case Size:
        format.setFontPointSize(30);
        break;
    case Text:
        format.setFontItalic(true);
        cursor.insertText(QString(length, QLatin1Char('x')), format);
        return;
    }
    cursor.mergeCharFormat(format);
}

} // namespace

class TestRecordAccessible : public QObject {
    Q_OBJECT

private slots:
    // A screen reader asks for the attributes of a line, the record changes,
    // and it asks again: it reads the record as it is, as Qt gives it for
    // the same lines as paragraphs.
    void attributesFollowTheRecord_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::newRow("a word made bold") << int(Bold) << 6 << 6;
        QTest::newRow("a line coloured") << int(Colour) << 6 << 11;
        QTest::newRow("a character made larger") << int(Size) << 7 << 1;
        QTest::newRow("characters replaced by italic ones") << int(Text) << 6 << 3;
    }

    void attributesFollowTheRecord()
    {
        QFETCH(int, kind);
        QFETCH(int, start);
        QFETCH(int, length);
        RecordBox record;
        QPlainTextEdit lines;
        for (QPlainTextEdit* box : {static_cast<QPlainTextEdit*>(&record), &lines})
            box->setPlainText(QStringLiteral("first\nsecond line\nthird"));
        QAccessibleTextInterface* recordText = accessibleText(&record);
        QAccessibleTextInterface* linesText = accessibleText(&lines);
        QVERIFY(recordText != nullptr && linesText != nullptr);
        const int asked = start + length / 2;
        QCOMPARE(attributesAt(recordText, asked), attributesAt(linesText, asked));

        change(&record, Change(kind), start, length);
        change(&lines, Change(kind), start, length);
        QCOMPARE(record.toPlainText(), lines.toPlainText());
        QCOMPARE(attributesAt(recordText, asked), attributesAt(linesText, asked));
        for (int offset = 0; offset <= linesText->characterCount(); ++offset)
            QCOMPARE(attributesAt(recordText, offset), attributesAt(linesText, offset));
    }
};

QTEST_MAIN(TestRecordAccessible)
#include "test_record_accessible.moc"
