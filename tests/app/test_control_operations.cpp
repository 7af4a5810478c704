// What the game does to its controls: edit texts, the 2-byte answer box, the record box's
// append, and the timer's period and phase.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <string>

#include "app/answer_box.h"
#include "app/control_operations.h"
#include "app/record_box.h"
#include "app/speed_timer.h"
#include "text/gbk.h"

namespace {

void commit(QLineEdit* box, const QString& text, const QString& preedit = {})
{
    QInputMethodEvent event(preedit, {});
    event.setCommitString(text);
    QCoreApplication::sendEvent(box, &event);
}

// A record as a game leaves it after two skips.
// A heading, the start line and `entries` skip entries (at most five). Five
// fill one shared paragraph and start the next; two all show in a 272-pixel box.
void fillRecord(RecordBox* record, int entries)
{
    static constexpr const char* characters[][2] = {
        {"中", "zhong"}, {"国", "guo"}, {"人", "ren"}, {"大", "da"}, {"小", "xiao"}};
    setEditText(record, "游戏记录：跳过【0】个字\r\n-----------游戏开始-----------"_gbk);
    for (int i = 0; i < entries; ++i) {
        const std::string entry = std::string("\r\n汉字：【") + characters[i][0] + "】\r\n结果：跳过\r\n拼音："
            + characters[i][1] + "\r\n---";
        appendEditText(record, {gbkFromUtf8(entry)});
    }
}

// The records a screen reader is tested on: the game's, an empty one, and one
// whose appended lines hold one character or none, the last one at the end.
enum RecordContent { GameRecord, EmptyRecord, ShortLinesRecord };

void fillRecordWith(RecordBox* record, RecordContent content)
{
    if (content == GameRecord) {
        fillRecord(record, 5);
    } else if (content == ShortLinesRecord) {
        setEditText(record, "记"_gbk);
        appendEditText(record, {"\r\n字\r\n\r\n1"_gbk, "\r\n"_gbk});
    }
}

// What a line edit shows inside its frame: its text and pre-edit. The frame
// is the style's: Windows' themed frame under Wine has a few pixels of its
// lines differ with what was drawn just before it.
QImage textArea(QLineEdit& box)
{
    const int frame = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box);
    return box.grab(box.rect().adjusted(frame, frame, -frame, -frame)).toImage();
}

QAccessibleTextInterface* accessibleText(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->textInterface() : nullptr;
}

// A unit of text as a text interface gives it, written "text|start-end".
QString unitText(const QString& text, int start, int end)
{
    return text + QStringLiteral("|%1-%2").arg(start).arg(end);
}

// What a screen reader gets asking for the unit before, around and after an offset.
QString unitsAround(QAccessibleTextInterface* text, int offset, QAccessible::TextBoundaryType boundary)
{
    int start = 0;
    int end = 0;
    QStringList units;
    QString unit = text->textBeforeOffset(offset, boundary, &start, &end);
    units << unitText(unit, start, end);
    unit = text->textAtOffset(offset, boundary, &start, &end);
    units << unitText(unit, start, end);
    unit = text->textAfterOffset(offset, boundary, &start, &end);
    units << unitText(unit, start, end);
    return units.join(QLatin1Char(' '));
}

// What a screen reader should get from the units `text` gives at each offset:
// before an offset the unit at the last offset whose unit ends at or before it,
// after it the unit at the first offset whose unit starts after it, and where
// there is none an empty text at -1.
QString neighboursAround(QAccessibleTextInterface* text, int offset, QAccessible::TextBoundaryType boundary)
{
    struct Unit {
        QString text;
        int start = -1;
        int end = -1;
    };
    const auto unitAt = [&](int at) {
        Unit unit;
        unit.text = text->textAtOffset(at, boundary, &unit.start, &unit.end);
        return unit;
    };
    Unit before;
    for (int at = offset; at >= 0 && before.start < 0; --at) {
        if (const Unit unit = unitAt(at); unit.end <= offset)
            before = unit;
    }
    Unit after;
    for (int at = offset; at <= text->characterCount() && after.start < 0; ++at) {
        if (const Unit unit = unitAt(at); unit.start > offset)
            after = unit;
    }
    const Unit around = unitAt(offset);
    return QStringList{unitText(before.text, before.start, before.end),
                       unitText(around.text, around.start, around.end), unitText(after.text, after.start, after.end)}
        .join(QLatin1Char(' '));
}

} // namespace

class TestControlOperations : public QObject {
    Q_OBJECT

private slots:
    void emptyBoxesGiveNoText()
    {
        AnswerBox answer;
        RecordBox record;
        QCOMPARE(getEditText(&answer), Text());
        QCOMPARE(getEditText(&record), Text());
    }

    void recordLinesRoundTrip()
    {
        RecordBox record;
        const Text lines = "游戏记录：答对【0】个字\r\n-----------游戏开始-----------"_gbk;
        setEditText(&record, lines);
        QCOMPARE(record.blockCount(), 2);
        QCOMPARE(getEditText(&record), lines);
    }

    void setEditTextRaisesContentChangedOnce_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty to empty") << QString() << QString();
        QTest::newRow("empty to character") << QString() << QString::fromUtf8("中");
        QTest::newRow("same character") << QString::fromUtf8("中") << QString::fromUtf8("中");
        QTest::newRow("character to empty") << QString::fromUtf8("中") << QString();
        QTest::newRow("letters to character") << QStringLiteral("ab") << QString::fromUtf8("国");
    }

    void setEditTextRaisesContentChangedOnce()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        AnswerBox answer;
        commit(&answer, before);
        RecordBox record;
        record.setPlainText(before);
        QSignalSpy answerChanged(&answer, &AnswerBox::contentChanged);
        QSignalSpy recordChanged(&record, &RecordBox::contentChanged);
        const Text gbk = gbkFromUtf8(after.toStdString());
        setEditText(&answer, gbk);
        setEditText(&record, gbk);
        QCOMPARE(answerChanged.count(), 1);
        QCOMPARE(recordChanged.count(), 1);
        QCOMPARE(getEditText(&answer), gbk);
        QCOMPARE(getEditText(&record), gbk);
    }

    // setText would move the caret and reset the input method; the box that
    // already holds the text is not touched.
    void answerBoxHoldingTheTextIsLeftAlone()
    {
        AnswerBox answer;
        commit(&answer, QStringLiteral("ab"));
        answer.setCursorPosition(1);
        setEditText(&answer, "ab");
        QCOMPARE(answer.cursorPosition(), 1);
    }

    void answerBoxTakesTwoBytesFromAnInputMethod_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("after");
        const QString zhong = QString::fromUtf8("中");
        QTest::newRow("one character") << QString() << false << zhong << zhong;
        QTest::newRow("two characters keep the first") << QString() << false << QString::fromUtf8("中国") << zhong;
        QTest::newRow("two letters") << QString() << false << QStringLiteral("ab") << QStringLiteral("ab");
        QTest::newRow("three letters keep two") << QString() << false << QStringLiteral("abc") << QStringLiteral("ab");
        QTest::newRow("no half character after a letter") << QStringLiteral("a") << false << zhong << QStringLiteral("a");
        QTest::newRow("full box refuses") << zhong << false << QString::fromUtf8("国") << zhong;
        QTest::newRow("selection is replaced") << zhong << true << QString::fromUtf8("国") << QString::fromUtf8("国");
        QTest::newRow("emoji refused") << QString() << false << QString::fromUtf8("😀") << QString();
        QTest::newRow("emoji refused, box keeps its letter") << QStringLiteral("a") << true
                                                             << QString::fromUtf8("😀") << QStringLiteral("a");
        QTest::newRow("character before an emoji") << QString() << false << QString::fromUtf8("中😀") << zhong;
        QTest::newRow("extension-plane character refused") << QString() << false << QString::fromUtf8("𠀀")
                                                           << QString();
        QTest::newRow("GBK character outside GB2312") << QString() << false << QString::fromUtf8("丂")
                                                      << QString::fromUtf8("丂");
    }

    void answerBoxTakesTwoBytesFromAnInputMethod()
    {
        QFETCH(QString, before);
        QFETCH(bool, selectAll);
        QFETCH(QString, committed);
        QFETCH(QString, after);
        AnswerBox answer;
        commit(&answer, before);
        if (selectAll)
            answer.selectAll();
        commit(&answer, committed);
        QCOMPARE(answer.text(), after);
    }

    // The pre-edit is not content: a long one shows whole, also next to a
    // commit that had to be cut. A plain line edit given the same events with
    // the commit already cut must look the same.
    void preeditIsNeverCut()
    {
        AnswerBox answer;
        QLineEdit reference;
        for (QLineEdit* box : {static_cast<QLineEdit*>(&answer), &reference}) {
            box->setFont(answer.font());
            box->resize(224, 56);
        }
        commit(&answer, QStringLiteral("a"), QStringLiteral("zhongguo"));
        commit(&reference, QStringLiteral("a"), QStringLiteral("zhongguo"));
        QCOMPARE(textArea(answer), textArea(reference));
        commit(&answer, QString::fromUtf8("中国"), QStringLiteral("renmin"));
        commit(&reference, QString(), QStringLiteral("renmin"));
        QCOMPARE(answer.text(), QStringLiteral("a"));
        QCOMPARE(textArea(answer), textArea(reference));
        QLineEdit empty;
        empty.setFont(answer.font());
        empty.resize(answer.size());
        QVERIFY(textArea(answer) != textArea(empty));
    }

    // A frame empties a wrong answer while the player composes the next one:
    // the composition stays, shown where the emptied box's caret is, as in a
    // plain line edit that never held the answer. Without an input method
    // behind it, a line edit that committed the composition before emptying
    // would drop it from view.
    void emptyingLeavesTheCompositionInView_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("composition");
        QTest::newRow("a character before the composition") << QString::fromUtf8("中") << 1 << QStringLiteral("guo");
        QTest::newRow("a letter before the composition") << QStringLiteral("a") << 1 << QStringLiteral("zhong");
        QTest::newRow("composing between two letters") << QStringLiteral("ab") << 1 << QStringLiteral("ren");
        QTest::newRow("composing before a letter") << QStringLiteral("a") << 0 << QStringLiteral("min");
    }

    void emptyingLeavesTheCompositionInView()
    {
        QFETCH(QString, answer);
        QFETCH(int, caret);
        QFETCH(QString, composition);
        AnswerBox box;
        QLineEdit reference;
        for (QLineEdit* each : {static_cast<QLineEdit*>(&box), &reference}) {
            each->setFont(box.font());
            each->resize(224, 56);
        }
        commit(&box, answer);
        box.setCursorPosition(caret);
        commit(&box, QString(), composition);
        commit(&reference, QString(), composition);
        setEditText(&box, "");
        QCOMPARE(box.text(), QString());
        QCOMPARE(textArea(box), textArea(reference));
        // The next key of the composition goes on from there.
        commit(&box, QString(), composition + QLatin1Char('g'));
        commit(&reference, QString(), composition + QLatin1Char('g'));
        QCOMPARE(textArea(box), textArea(reference));
    }

    void answerBoxTakesWhatFitsOfAPaste_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::newRow("two characters") << QString::fromUtf8("中国") << QString::fromUtf8("中");
        QTest::newRow("letters and a character") << QString::fromUtf8("ab中") << QStringLiteral("ab");
        QTest::newRow("letter and a character") << QString::fromUtf8("a中") << QStringLiteral("a");
        QTest::newRow("emoji") << QString::fromUtf8("😀") << QString();
        QTest::newRow("first line only") << QStringLiteral("a\nb") << QStringLiteral("a");
    }

    void answerBoxTakesWhatFitsOfAPaste()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        AnswerBox answer;
        QApplication::clipboard()->setText(clipboard);
        QTest::keyClick(&answer, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(answer.text(), after);
    }

    void answerBoxRefusesTypedKeysPastTwoBytes()
    {
        AnswerBox answer;
        QTest::keyClicks(&answer, QStringLiteral("abc"));
        QCOMPARE(answer.text(), QStringLiteral("ab"));
    }

    void appendGoesToTheEndAndCannotBeUndone()
    {
        RecordBox record;
        record.resize(264, 272);
        record.show();
        QVERIFY(QTest::qWaitForWindowExposed(&record));
        setEditText(&record, "first"_gbk);
        QTextCursor start = record.textCursor();
        start.setPosition(0);
        start.setPosition(2, QTextCursor::KeepAnchor);
        record.setTextCursor(start);
        QSignalSpy changed(&record, &RecordBox::contentChanged);
        appendEditText(&record, {"\r\n汉字：【中】"_gbk, "\r\nline"_gbk});
        QCOMPARE(getEditText(&record), "first\r\n汉字：【中】\r\nline"_gbk);
        QCOMPARE(changed.count(), 2);
        QVERIFY(!record.textCursor().hasSelection());
        QVERIFY(record.textCursor().atEnd());
        QVERIFY(!record.document()->isUndoAvailable());
    }

    void appendedEntriesShowAndReadAsLines_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("headingAlone");
        QTest::newRow("one entry") << 1 << false;
        QTest::newRow("five entries") << 5 << false;
        QTest::newRow("a hundred entries, scrolled far") << 100 << false;
        QTest::newRow("entries after the heading alone") << 10 << true;
    }

    void appendedEntriesShowAndReadAsLines()
    {
        // Appended entries share paragraphs, yet the record reads as the same
        // lines; the heading stays apart.
        QFETCH(int, entries);
        QFETCH(bool, headingAlone);
        RecordBox record;
        const Text heading = "游戏记录：跳过【0】个字"_gbk;
        Text expected = headingAlone ? heading : heading + "\r\n-----------游戏开始-----------"_gbk;
        setEditText(&record, expected);
        for (int i = 0; i < entries; ++i) {
            const Text entry = "\r\n汉字：【中】\r\n结果：跳过\r\n拼音：zhong\r\n---"_gbk;
            appendEditText(&record, {entry});
            expected += entry;
        }
        QCOMPARE(getEditText(&record), expected);
        QCOMPARE(getEditFirstLine(&record), heading);
        QVERIFY(record.blockCount() <= 2 + entries);
    }

    void recordReadsTheSameOnTheAccessibilityInterface()
    {
        // A screen reader reads the record as the game does: every line end
        // "\n", the entries' inner lines included, and the first line apart.
        RecordBox record;
        setEditText(&record, "游戏记录：跳过【2】个字\r\n-----------游戏开始-----------"_gbk);
        appendEditText(&record, {"\r\n汉字：【中】\r\n结果：跳过\r\n拼音：zhong\r\n---"_gbk});
        appendEditText(&record, {"\r\n汉字：【国】\r\n结果：跳过\r\n拼音：guo\r\n---"_gbk});
        const QString expected = QString::fromUtf8(
            "游戏记录：跳过【2】个字\n-----------游戏开始-----------\n汉字：【中】\n结果：跳过\n拼音：zhong\n---"
            "\n汉字：【国】\n结果：跳过\n拼音：guo\n---");
        QCOMPARE(QString::fromStdString(utf8FromGbk(getEditText(&record))).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 expected);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&record);
        QVERIFY(accessible != nullptr);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->characterCount(), int(expected.size()));
        QCOMPARE(text->text(0, text->characterCount()), expected);
        QCOMPARE(text->text(expected.indexOf(QStringLiteral("结果")) - 1, expected.indexOf(QStringLiteral("结果"))),
                 QStringLiteral("\n"));
        QCOMPARE(getEditFirstLine(&record), "游戏记录：跳过【2】个字"_gbk);
    }

    void recordReadsLikeOneParagraphPerLine_data()
    {
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("boundary");
        static constexpr struct {
            const char* name;
            QAccessible::TextBoundaryType boundary;
        } units[] = {{"by character", QAccessible::CharBoundary}, {"by word", QAccessible::WordBoundary},
                     {"by sentence", QAccessible::SentenceBoundary}, {"by line", QAccessible::LineBoundary},
                     {"by paragraph", QAccessible::ParagraphBoundary}, {"whole text", QAccessible::NoBoundary}};
        static constexpr struct {
            const char* prefix;
            RecordContent content;
        } records[] = {{"", GameRecord}, {"empty record, ", EmptyRecord}, {"short lines, ", ShortLinesRecord}};
        for (const auto& record : records) {
            for (const auto& unit : units) {
                QTest::addRow("%s%s", record.prefix, unit.name) << int(record.content) << int(unit.boundary);
            }
        }
    }

    void recordReadsLikeOneParagraphPerLine()
    {
        // A screen reader moving through the record meets, at every offset and
        // by every unit, what Qt gives for the same lines as paragraphs, and
        // before and after it the units next to it; outside the text, nothing.
        QFETCH(int, content);
        QFETCH(int, boundary);
        RecordBox record;
        fillRecordWith(&record, RecordContent(content));
        QPlainTextEdit lines;
        lines.setPlainText(record.toPlainText());
        for (QPlainTextEdit* box : {static_cast<QPlainTextEdit*>(&record), &lines}) {
            box->resize(264, 272);
            box->show();
        }
        QApplication::processEvents();
        QAccessibleTextInterface* recordText = accessibleText(&record);
        QAccessibleTextInterface* linesText = accessibleText(&lines);
        QVERIFY(recordText != nullptr && linesText != nullptr);
        QCOMPARE(recordText->characterCount(), linesText->characterCount());
        const auto type = QAccessible::TextBoundaryType(boundary);
        for (int offset = 0; offset <= linesText->characterCount(); ++offset) {
            QCOMPARE(unitsAround(recordText, offset, type), neighboursAround(linesText, offset, type));
            int recordStart = 0, recordEnd = 0, linesStart = 0, linesEnd = 0;
            QCOMPARE(recordText->attributes(offset, &recordStart, &recordEnd),
                     linesText->attributes(offset, &linesStart, &linesEnd));
            QCOMPARE(QPair(recordStart, recordEnd), QPair(linesStart, linesEnd));
        }
        for (int offset : {-1, linesText->characterCount() + 1})
            QCOMPARE(unitsAround(recordText, offset, type), QStringLiteral("|-1--1 |-1--1 |-1--1"));
    }

    void recordCharactersAreFoundWhereTheyShow()
    {
        // A screen magnifier follows the record line by line: each line lower
        // than the one before, each character found again at its own place.
        RecordBox record;
        fillRecord(&record, 2);
        record.resize(264, 272);
        record.show();
        QApplication::processEvents();
        QAccessibleTextInterface* text = accessibleText(&record);
        QVERIFY(text != nullptr);
        const QString content = text->text(0, text->characterCount());
        int lineTop = -1;
        for (int offset = 0; offset < content.size(); ++offset) {
            const QRect rect = text->characterRect(offset);
            QVERIFY(record.viewport()->rect().contains(record.viewport()->mapFromGlobal(rect.center())));
            if (offset == 0 || content.at(offset - 1) == QLatin1Char('\n')) {
                QVERIFY2(rect.top() > lineTop, qPrintable(QStringLiteral("offset %1").arg(offset)));
                lineTop = rect.top();
            }
            QCOMPARE(rect.top(), lineTop);
            if (content.at(offset) != QLatin1Char('\n'))
                QCOMPARE(text->offsetAtPoint(rect.center()), offset);
        }
    }

    void recordAccessibleStateFollowsReadOnly_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editable") << false;
        QTest::newRow("read-only") << true;
    }

    void recordAccessibleStateFollowsReadOnly()
    {
        QFETCH(bool, readOnly);
        RecordBox record;
        QPlainTextEdit plain;
        plain.setFocusPolicy(record.focusPolicy());
        record.setReadOnly(readOnly);
        plain.setReadOnly(readOnly);
        const QAccessibleInterface* recordAccessible = QAccessible::queryAccessibleInterface(&record);
        const QAccessibleInterface* plainAccessible = QAccessible::queryAccessibleInterface(&plain);
        QCOMPARE(recordAccessible->role(), plainAccessible->role());
        QCOMPARE(recordAccessible->state(), plainAccessible->state());
        QCOMPARE(const_cast<QAccessibleInterface*>(recordAccessible)->editableTextInterface() != nullptr,
                 const_cast<QAccessibleInterface*>(plainAccessible)->editableTextInterface() != nullptr);
    }

    void firstLineIsReplacedAloneAndCannotBeUndone()
    {
        RecordBox record;
        const Text rest = "\r\n-----------游戏开始-----------\r\n汉字：【对】\r\n结果：答对"_gbk;
        setEditText(&record, concatTexts("游戏记录：答对【9】个字"_gbk, rest));
        QCOMPARE(getEditFirstLine(&record), "游戏记录：答对【9】个字"_gbk);
        QSignalSpy changed(&record, &RecordBox::contentChanged);
        setEditFirstLine(&record, "游戏记录：答对【10】个字"_gbk);
        QCOMPARE(getEditText(&record), concatTexts("游戏记录：答对【10】个字"_gbk, rest));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!record.document()->isUndoAvailable());
    }

    void appendingNothingStillScrollsToTheEnd()
    {
        RecordBox record;
        record.resize(264, 272);
        record.show();
        QVERIFY(QTest::qWaitForWindowExposed(&record));
        Text many;
        for (int line = 0; line < 60; ++line)
            many += "line\r\n";
        setEditText(&record, many);
        QCOMPARE(record.verticalScrollBar()->value(), 0);
        appendEditText(&record, {""});
        QCOMPARE(getEditText(&record), many);
        QVERIFY(record.textCursor().atEnd());
        QVERIFY(record.verticalScrollBar()->value() > 0);
        QVERIFY(record.viewport()->rect().contains(record.cursorRect()));
    }

    void labelCaption()
    {
        QLabel label;
        setLabelCaption(&label, "当前速度：99"_gbk);
        QCOMPARE(label.text(), QString::fromUtf8("当前速度：99"));
    }

    void timerPeriodStopsOnZeroOrNegative_data()
    {
        QTest::addColumn<int>("period");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative stores zero") << -5;
    }

    void timerPeriodStopsOnZeroOrNegative()
    {
        QFETCH(int, period);
        SpeedTimer timer;
        setTimerPeriod(&timer, 100);
        QVERIFY(timer.isActive());
        setTimerPeriod(&timer, period);
        QVERIFY(!timer.isActive());
        QCOMPARE(timer.interval(), 0);
    }

    // The same period keeps the phase (time already run is not given back),
    // another restarts it. Bounds come from the time measured around each
    // call, so a stalled machine loosens them instead of breaking them.
    void timerKeepsItsPhaseOnlyForTheSamePeriod()
    {
        SpeedTimer timer;
        setTimerPeriod(&timer, 10000);
        QTest::qWait(300);
        setTimerPeriod(&timer, 10000);
        QVERIFY(timer.isActive());
        QVERIFY2(timer.remainingTime() <= 9700, qPrintable(QString::number(timer.remainingTime())));
        QElapsedTimer sinceRestart;
        sinceRestart.start();
        setTimerPeriod(&timer, 5000);
        const int remaining = timer.remainingTime();
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 5000);
        QVERIFY2(remaining <= 5000 && remaining >= 5000 - sinceRestart.elapsed() - 1,
                 qPrintable(QString::number(remaining)));
    }

    void timerTicksRunTheBoundHandler()
    {
        SpeedTimer timer;
        QSignalSpy ticks(&timer, &QTimer::timeout);
        setTimerPeriod(&timer, 10);
        QVERIFY(ticks.wait(1000));
    }
};

QTEST_MAIN(TestControlOperations)
#include "test_control_operations.moc"
