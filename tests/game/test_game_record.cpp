/*
 * Checks the pure GBK text functions behind the game's record box and end-of-game summary by
 * comparing their output byte for byte with lines built here. The record is a header line of
 * answered and skipped figures, a start line, and then one entry per character. An answer rewrites
 * the header before its entry is appended, while a skip appends its entry first and rewrites
 * afterwards, so the header rewrite must leave entries alone. Lines end in "\r\n", and the record
 * never ends with a line break, because each entry begins with one. The functions need no
 * application object.
 */
#include <QtTest>

#include "game/game_record.h"
#include "text/gbk.h"

namespace {
// Expected bytes are built from UTF-8 literals converted to GBK, so they match the encoding the
// record functions produce.
QByteArray gbk(const char* utf8)
{
    return QByteArray::fromStdString(gbkFromUtf8(utf8));
}

QByteArray bytes(const Text& text)
{
    return QByteArray::fromStdString(text);
}

QByteArray hyphens(int count)
{
    return QByteArray(count, '-');
}

// Builds the header as the record shows it, with the answered and skipped figures each between 【
// and 】.
QByteArray firstLine(int correct, int skipped)
{
    return gbk("游戏记录：答对【") + QByteArray::number(correct) + gbk("】个字，跳过【") +
           QByteArray::number(skipped) + gbk("】个字");
}

// Builds the line under the header: eleven hyphens on each side of the title.
QByteArray startLine()
{
    return hyphens(11) + gbk("游戏开始") + hyphens(11);
}

// Splitting on '\n' alone leaves each "\r" on the end of its line, which withCarriageReturns puts
// back on the expected lines.
QList<QByteArray> lines(const Text& record)
{
    return bytes(record).split('\n');
}

// The lines as the record box holds them: every line but the last ends in "\r".
QList<QByteArray> withCarriageReturns(QList<QByteArray> list)
{
    for (qsizetype i = 0; i + 1 < list.size(); ++i)
        list[i] += '\r';
    return list;
}

// Plays a correct answer on the record the way the game does: rewrite, then append.
Text answered(const Text& record, int correctCount, std::string_view character, double seconds)
{
    return recordAfterCorrect(record, correctCount) + correctEntry(character, seconds);
}

// The entry is appended before the skip rewrite, so the rewrite runs over a record that already
// contains the new entry.
Text skipped(const Text& record, int skippedCount, std::string_view character, std::string_view pinyin)
{
    return recordAfterSkip(record + skipEntry(character, pinyin), skippedCount);
}
} // namespace

class TestGameRecord : public QObject {
    Q_OBJECT

private slots:
    // Both the start and the right marker are searched after the left marker; when a marker is
    // missing, the result is an empty string.
    void textBetweenFindsThePartBetweenMarkers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray line = firstLine(0, 0);
        QTest::newRow("answered figure of the first line") << line << gbk("答") << gbk("个") << 0 << false << gbk("对【0】");
        QTest::newRow("skip figure of the first line") << line << gbk("跳") << gbk("个") << 0 << false << gbk("过【0】");
        // Each GBK bracket is two bytes, so the result is only the single figure between them.
        QTest::newRow("two-byte markers") << line << gbk("【") << gbk("】") << 0 << false << QByteArray("0");
        QTest::newRow("left marker missing") << QByteArray("abc") << QByteArray("x") << QByteArray("c") << 0 << false << QByteArray();
        QTest::newRow("right marker only before the left") << QByteArray("a]b[c") << QByteArray("[") << QByteArray("]") << 0 << false << QByteArray();
        // Adjacent markers give an empty string, the same as no match.
        QTest::newRow("right marker right after the left") << QByteArray("a[]b") << QByteArray("[") << QByteArray("]") << 0 << false << QByteArray();
        // The rows show that the name "#引号" stands for a double quote, whether it is a whole
        // marker or part of one.
        QTest::newRow("quote name as both markers") << QByteArray("say \"hi\" now") << gbk("#引号") << gbk("#引号") << 0 << false << QByteArray("hi");
        QTest::newRow("quote name inside markers") << QByteArray("x=\"v\";") << gbk("=#引号") << gbk("#引号;") << 0 << false << QByteArray("v");
        // The start is counted from 1: position 4 is the second '[', so the first pair of brackets
        // is passed over.
        QTest::newRow("search from a start position") << QByteArray("[a][b]") << QByteArray("[") << QByteArray("]") << 4 << false << QByteArray("b");
        QTest::newRow("ignoring case") << QByteArray("xAbY") << QByteArray("a") << QByteArray("y") << 0 << true << QByteArray("b");
        QTest::newRow("case counts by default") << QByteArray("xAbY") << QByteArray("a") << QByteArray("y") << 0 << false << QByteArray();
        // 中国 is D6 D0 B9 FA: D0 B9 straddles the two characters.
        QTest::newRow("no match across characters") << gbk("中国x") << QByteArray("\xD0\xB9") << QByteArray("x") << 0 << false << QByteArray();
    }

    void textBetweenFindsThePartBetweenMarkers()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(int, start);
        QFETCH(bool, ignoreCase);
        QFETCH(QByteArray, expected);
        // Text arrives as std::string, so raw GBK bytes go in and come out unchanged.
        QCOMPARE(bytes(textBetween(text.toStdString(), left.toStdString(), right.toStdString(), start, ignoreCase)),
                 expected);
    }

    // replaceMany takes up to five find/replace pairs. The count limits replacements per pair and
    // a missing count means every occurrence; the start position is counted from 1.
    void replaceManyAppliesThePairsInTurn_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("countGiven");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QList<QByteArray>>("pairs");
        QTest::addColumn<QByteArray>("expected");
        using Pairs = QList<QByteArray>;
        QTest::newRow("every occurrence") << QByteArray("a-b-a") << false << 0 << 0 << false << Pairs{"a", "x"} << QByteArray("x-b-x");
        QTest::newRow("count 1") << QByteArray("a-b-a") << true << 1 << 0 << false << Pairs{"a", "x"} << QByteArray("x-b-a");
        QTest::newRow("count 0 given replaces none") << QByteArray("a-b-a") << true << 0 << 0 << false << Pairs{"a", "x"} << QByteArray("a-b-a");
        QTest::newRow("start position 2") << QByteArray("a-b-a") << false << 0 << 2 << false << Pairs{"a", "x"} << QByteArray("a-b-x");
        QTest::newRow("start position 0 counts as 1") << QByteArray("a-b-a") << true << 1 << 0 << false << Pairs{"a", "x"} << QByteArray("x-b-a");
        // The pairs are applied in order: "a"→"b" makes "bbc", then "b"→"c" makes "ccc".
        QTest::newRow("each pair on the one before") << QByteArray("abc") << false << 0 << 0 << false << Pairs{"a", "b", "b", "c"} << QByteArray("ccc");
        QTest::newRow("five pairs") << QByteArray("abcde") << false << 0 << 0 << false
                                    << Pairs{"a", "1", "b", "2", "c", "3", "d", "4", "e", "5"} << QByteArray("12345");
        // The count applies to each pair separately: one "a" and one "b" are replaced, giving
        // "xayb".
        QTest::newRow("count for each pair") << QByteArray("aabb") << true << 1 << 0 << false << Pairs{"a", "x", "b", "y"} << QByteArray("xayb");
        QTest::newRow("letters fold when not case-sensitive") << QByteArray("ABa") << false << 0 << 0 << false << Pairs{"a", "x"} << QByteArray("xBx");
        QTest::newRow("case-sensitive") << QByteArray("ABa") << false << 0 << 0 << true << Pairs{"a", "x"} << QByteArray("ABx");
        // An empty find string matches nothing, so any unused pair slot has no effect.
        QTest::newRow("empty find leaves the text") << QByteArray("abc") << false << 0 << 0 << false << Pairs{"", "x"} << QByteArray("abc");
        QTest::newRow("all replaced by nothing") << QByteArray("aa") << false << 0 << 0 << false << Pairs{"a", ""} << QByteArray();
    }

    void replaceManyAppliesThePairsInTurn()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, countGiven);
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(bool, caseSensitive);
        QFETCH(QList<QByteArray>, pairs);
        QFETCH(QByteArray, expected);
        // The pairs fill the first slots and the remaining slots stay empty, so each unused pair
        // leaves the text as it is.
        std::string texts[10];
        for (qsizetype i = 0; i < pairs.size(); ++i)
            texts[i] = pairs[i].toStdString();
        const Text result = replaceMany(text.toStdString(), countGiven ? std::optional<std::int32_t>(count) : std::nullopt,
                                        start, caseSensitive, texts[0], texts[1], texts[2], texts[3], texts[4],
                                        texts[5], texts[6], texts[7], texts[8], texts[9]);
        QCOMPARE(bytes(result), expected);
    }

    void resetTextIsTheFirstLineAndTheStartLine()
    {
        // The reset record is the header with zero figures, then the start line, with no trailing
        // line break.
        QCOMPARE(lines(recordResetText()), withCarriageReturns({firstLine(0, 0), startLine()}));
    }

    void recordAfterOneAnswerAndOneSkip()
    {
        Text record = recordResetText();
        // 1234 ms is passed as seconds, 1.234, just as a timed answer would produce.
        record = answered(record, 1, "中"_gbk, 1234 / 1000.0);
        record = skipped(record, 1, "国"_gbk, "guo");
        const QList<QByteArray> expected = withCarriageReturns({
            firstLine(1, 1),
            startLine(),
            gbk("汉字：【中】"),
            gbk("结果：答对"),
            gbk("耗时：1.234"),
            hyphens(30),
            gbk("汉字：【国】"),
            gbk("结果：跳过"),
            gbk("拼音：guo"),
            hyphens(30),
        });
        const QList<QByteArray> actual = lines(record);
        // Comparing the sizes first and then line by line makes a failure point to the line that
        // differs.
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(actual[i], expected[i]);
    }

    void answerTimeIsShownUnrounded_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("1234 ms") << 1234 / 1000.0 << QByteArray("1.234");
        // A whole number of seconds is shown with no decimal point: 1.0 prints as "1".
        QTest::newRow("1000 ms") << 1000 / 1000.0 << QByteArray("1");
        QTest::newRow("16 ms") << 16 / 1000.0 << QByteArray("0.016");
        QTest::newRow("more than three places") << 1.23456 << QByteArray("1.23456");
    }

    void answerTimeIsShownUnrounded()
    {
        QFETCH(double, seconds);
        QFETCH(QByteArray, shown);
        QCOMPARE(bytes(correctEntry("中"_gbk, seconds)),
                 "\r\n" + gbk("汉字：【中】\r\n结果：答对\r\n耗时：") + shown + "\r\n" + hyphens(30));
    }

    void skipWithoutPinyinLeavesThePinyinLineBare()
    {
        // With empty pinyin, the pinyin line ends right after its colon; it is not omitted.
        QCOMPARE(bytes(skipEntry("丶"_gbk, "")), "\r\n" + gbk("汉字：【丶】\r\n结果：跳过\r\n拼音：") + "\r\n" + hyphens(30));
    }

    void tenthAnswerShowsTen()
    {
        Text record = recordResetText();
        QByteArray entries;
        for (int count = 1; count <= 10; ++count) {
            record = answered(record, count, "啊"_gbk, 0.5);
            entries += bytes(correctEntry("啊"_gbk, 0.5));
        }
        // Going from 9 to 10 adds a digit. The whole record must still equal the rebuilt one, so
        // the rewrite replaces the old figure instead of leaving part of it in place.
        QCOMPARE(bytes(record), firstLine(10, 0) + "\r\n" + startLine() + entries);
    }

    void figureWrittenIsTheCountWhateverTheLineShowed()
    {
        // Only the answered figure in the header is changed to 7, while the count passed later is
        // smaller.
        const Text record = bytes(recordResetText()).replace(gbk("对【0】"), gbk("对【7】")).toStdString();
        // The count overwrites the figure; it is not added to it: 7 becomes 3, not 8.
        QCOMPARE(lines(recordAfterCorrect(record, 3)).first(), firstLine(3, 0) + '\r');
        // A skip rewrite leaves the answered figure at 7 and writes only the skipped figure.
        QCOMPARE(lines(recordAfterSkip(record, 4)).first(), firstLine(7, 4) + '\r');
    }

    // Characters that spell the markers or the figures' surroundings must not
    // draw the rewrites into the entries.
    void rewritesChangeOnlyTheFirstLine_data()
    {
        QTest::addColumn<QByteArray>("character");
        for (const char* character : {"答", "对", "个", "跳", "过", "【", "】"})
            QTest::newRow(character) << gbk(character);
    }

    void rewritesChangeOnlyTheFirstLine()
    {
        QFETCH(QByteArray, character);
        Text record = recordResetText();
        // Each round uses the same character, so every entry contains marker text, and the later
        // skips rewrite the header with those entries already in the record.
        record = answered(record, 1, character.toStdString(), 2.0);
        record = skipped(record, 1, character.toStdString(), "x");
        record = answered(record, 2, character.toStdString(), 3.0);
        record = skipped(record, 2, character.toStdString(), "x");
        const std::string c = character.toStdString();
        QCOMPARE(bytes(record), firstLine(2, 2) + "\r\n" + startLine() + bytes(correctEntry(c, 2.0)) +
                                    bytes(skipEntry(c, "x")) + bytes(correctEntry(c, 3.0)) + bytes(skipEntry(c, "x")));
    }

    void recordWithoutMarkersIsLeftAsItIs_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no markers") << QByteArray("abc");
        // The right marker 个 is missing, so neither rewrite finds a figure and both return the
        // record unchanged.
        QTest::newRow("markers without the closing character") << gbk("答对【0】跳过【0】");
    }

    void recordWithoutMarkersIsLeftAsItIs()
    {
        QFETCH(QByteArray, record);
        QCOMPARE(bytes(recordAfterCorrect(record.toStdString(), 5)), record);
        QCOMPARE(bytes(recordAfterSkip(record.toStdString(), 5)), record);
    }

    void summaryHasFourLines_data()
    {
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<double>("totalSeconds");
        QTest::addColumn<QByteArray>("total");
        QTest::addColumn<QByteArray>("average");
        QTest::newRow("3 answers in 10 s, 2 skips") << 3 << 2 << 10.0 << QByteArray("10") << QByteArray("3.333");
        // The total is rounded to three places: 12.3456 → "12.346"; with one answer, the average
        // is the same value.
        QTest::newRow("total rounded to 3 places") << 1 << 0 << 12.3456 << QByteArray("12.346") << QByteArray("12.346");
        // The average is 0.001 / 2 = 0.0005, which rounds up to "0.001".
        QTest::newRow("average half rounds up") << 2 << 0 << 0.001 << QByteArray("0.001") << QByteArray("0.001");
        // With no answers, the average is printed as "0" instead of dividing by zero.
        QTest::newRow("no answers average 0") << 0 << 4 << 0.0 << QByteArray("0") << QByteArray("0");
    }

    void summaryHasFourLines()
    {
        QFETCH(int, correct);
        QFETCH(int, skipped);
        QFETCH(double, totalSeconds);
        QFETCH(QByteArray, total);
        QFETCH(QByteArray, average);
        // The summary uses ASCII colons, a comma and " | ", unlike the full-width colons in the
        // record. Its four lines are joined by "\r\n", with no line break at the end.
        const QByteArray expected = gbk("本次游戏结束,你的成绩如下\r\n答对:") + QByteArray::number(correct) +
                                    gbk("个字 | 跳过:") + QByteArray::number(skipped) + gbk("个字\r\n总耗时:") + total +
                                    gbk("s\r\n平均耗时:") + average + gbk("s/字");
        QCOMPARE(bytes(summaryText(correct, skipped, totalSeconds)), expected);
    }
};

// No QApplication is created, because every function tested works on plain bytes.
QTEST_APPLESS_MAIN(TestGameRecord)
#include "test_game_record.moc"
