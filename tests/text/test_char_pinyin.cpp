/*
 * Checks charPinyin, which gives the n-th toneless reading of the GBK character at the start of a
 * text, and the generated tables behind it. everyTwoByteCode walks all 65,536 byte pairs. It works
 * out which pairs must have readings from the GB2312 hanzi rows and the 43 cells of
 * cellsWithoutReading. It then checks each reading's spelling against the parts listed here, the
 * order of the reading slots, and what reading numbers 0 and 4 and trailing bytes give.
 * polyphoneRowsFollowCodeOrder checks how pinyinCodes indexes polyphoneReadings, and two
 * data-driven tests pin down chosen characters and out-of-range inputs.
 */
#include <QtTest>

#include <climits>
#include <set>
#include <string>

#include "text/char_pinyin.h"
#include "text/gbk.h"
#include "text/pinyin_tables.h"

namespace {

// The parts a reading may be spelt from, kept apart from the generated table
// so that a slip there shows up here.
const char* const initials[] = {"zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l", "g",
                                "k",  "h",  "j",  "q", "x", "r", "z", "c", "s", "y", "w"};
// Parts that may be a whole reading on their own, as well as follow an initial.
const char* const wholes[] = {"ang", "eng", "an", "ai", "ao", "ou", "er", "en", "ei", "a", "o", "e"};
// Parts that only count after an initial: isSpellable never accepts one of these alone, so a bare
// "i" or "u" fails.
const char* const finals[] = {"uang", "iang", "iong", "ing", "ong", "uai", "uan", "iao", "ian", "ui",
                              "iu",   "ie",   "ue",   "in",  "un",  "ia",  "ua",  "uo",  "i",   "u"};

// Exact match against either list; a prefix of a part does not count.
bool isWholeOrFinal(const std::string& part)
{
    for (const char* whole : wholes)
        if (part == whole)
            return true;
    for (const char* final : finals)
        if (part == final)
            return true;
    return false;
}

// A reading is either a whole part alone, or one initial followed by exactly one whole or final.
// Every initial is tried, so list order does not matter. For example, "zhong" passes as "zh" +
// "ong", while the "z" attempt leaves "hong" and fails. "lue" passes as "l" + "ue".
bool isSpellable(const std::string& reading)
{
    for (const char* whole : wholes)
        if (reading == whole)
            return true;
    // Each initial is copied into a std::string so that its size() can be used to cut the rest of
    // the reading.
    for (const std::string initial : initials)
        if (reading.starts_with(initial) && isWholeOrFinal(reading.substr(initial.size())))
            return true;
    return false;
}

// Six letters is the longest the tables are expected to hold, as in "zhuang". Any byte outside 'a'
// to 'z', including upper case or a u-umlaut, fails.
bool isLowercaseSyllable(const std::string& reading)
{
    if (reading.empty() || reading.size() > 6)
        return false;
    for (char c : reading)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

// Builds the two bytes of one code from its lead and trail values, each narrowed to char.
Text cell(int lead, int trail)
{
    return Text{static_cast<char>(lead), static_cast<char>(trail)};
}

// The 38 radicals and components and the five unassigned cells of row D7.
std::set<Text> cellsWithoutReading()
{
    // The _gbk literal turns each of these characters into its two GBK bytes, so the loop below
    // reads them in pairs.
    const Text components =
        "丶匚刂冂亻勹亠冫冖讠卩阝廴凵艹廾扌呒彡犭夂饣忄丬氵宀辶彐屮纟攵灬礻肀钅疒衤虍"_gbk;
    std::set<Text> cells;
    // The i + 1 < size() test keeps an odd trailing byte from forming a half cell.
    for (std::size_t i = 0; i + 1 < components.size(); i += 2)
        cells.insert(components.substr(i, 2));
    // Trail bytes 0xFA to 0xFE of lead 0xD7, the five cells after the end of that row's
    // characters.
    for (int trail = 0xFA; trail <= 0xFE; ++trail)
        cells.insert(cell(0xD7, trail));
    return cells;
}

// Converts a Text so that QtTest can compare and print it.
QByteArray bytes(const Text& text)
{
    return QByteArray::fromStdString(text);
}

} // namespace

// Each slot is a separate QtTest test function, run in declaration order.
class TestCharPinyin : public QObject {
    Q_OBJECT

private slots:
    void everyTwoByteCode();
    void polyphoneRowsFollowCodeOrder();
    void tellingRows_data();
    void tellingRows();
    void lookup_data();
    void lookup();
};

// Every pair of bytes, so the 94 x 94 GB2312 grid and everything around it.
void TestCharPinyin::everyTwoByteCode()
{
    // 38 components plus 5 empty cells. A duplicate in the component string would shrink the set
    // and fail the count on the next line.
    const std::set<Text> withoutReading = cellsWithoutReading();
    QCOMPARE(withoutReading.size(), std::size_t(43));
    int cellsWithReadings = 0;
    int polyphones = 0;
    for (int lead = 0; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const Text character = cell(lead, trail);
            // The code in hex as the failure message; for example, lead 0xB0 and trail 0xA1 give
            // "b0a1".
            const QByteArray where = QByteArray::number(lead * 256 + trail, 16);
            // 72 lead bytes times 94 trail bytes make 6,768 cells. Subtracting the 43 without
            // readings gives the 6,725 counted at the end.
            const bool hanziCell = lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
            const bool expectReading = hanziCell && !withoutReading.contains(character);
            std::vector<std::string> readings;
            // Collects readings 1 to 3 and stops at the first empty one, so a gap leaves the later
            // slots unread. The check after the loop catches that case.
            for (int number = 1; number <= 3; ++number) {
                const Text reading = charPinyin(character, number);
                if (reading.empty())
                    break;
                readings.push_back(reading);
            }
            // A reading must exist exactly when one is expected. A character outside the hanzi
            // cells, or an excluded cell, fails if it has one.
            QVERIFY2(readings.empty() != expectReading, where);
            if (readings.empty())
                continue;
            ++cellsWithReadings;
            // Counts cells with two or three readings, to be matched against the number of
            // polyphone rows.
            polyphones += readings.size() > 1;
            for (std::size_t k = 0; k < readings.size(); ++k) {
                // The failing reading is appended to the code, as in "b0a1 xx".
                QVERIFY2(isLowercaseSyllable(readings[k]) && isSpellable(readings[k]),
                         where + " " + bytes(readings[k]));
                // No reading may repeat within a cell; for example, two tone variants that fold to
                // one spelling must be stored once.
                for (std::size_t j = 0; j < k; ++j)
                    QVERIFY2(readings[j] != readings[k], where);
            }
            // No reading after an empty slot, none beyond the third.
            QVERIFY2(charPinyin(character, static_cast<int>(readings.size()) + 1).empty(), where);
            // A cell with three readings must still give nothing for number 4.
            QVERIFY2(charPinyin(character, 4).empty(), where);
            // Reading number 0 falls back to the first reading.
            QCOMPARE(charPinyin(character, 0), readings.front());
            // Only the first two bytes are looked up, so bytes after the character change nothing.
            QCOMPARE(charPinyin(character + "x", 1), readings.front());
        }
    }
    // Every hanzi cell except the 43 has at least one reading.
    QCOMPARE(cellsWithReadings, 6768 - 43);
    // Each polyphone cell owns exactly one row of polyphoneReadings, and no row is left unused.
    QCOMPARE(polyphones, static_cast<int>(polyphoneReadings.size()));
}

// Entries of pinyinCodes with polyphoneBit set hold a row index in their other bits. Walking the
// codes in order, these indices must run 0, 1, 2, … with no gap, repeat or jump back.
void TestCharPinyin::polyphoneRowsFollowCodeOrder()
{
    std::size_t next = 0;
    for (std::uint16_t entry : pinyinCodes) {
        if (entry & polyphoneBit) {
            QCOMPARE(std::size_t(entry & ~polyphoneBit), next);
            ++next;
        }
    }
    // The last index used must be the last row, so no row at the end is orphaned.
    QCOMPARE(next, polyphoneReadings.size());
    // Each polyphone row must have its first two slots filled (non-zero).
    for (const auto& row : polyphoneReadings)
        QVERIFY(row[0] != 0 && row[1] != 0);
}

void TestCharPinyin::tellingRows_data()
{
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<QStringList>("readings");
    // The character is written in UTF-8 and converted to GBK at run time, the way the game's texts
    // are.
    const auto row = [](const char* name, const char* utf8, QStringList readings) {
        QTest::newRow(name) << bytes(gbkFromUtf8(utf8)) << readings;
    };
    // The first and last cells of the hanzi rows are included to catch off-by-one errors at the
    // table's edges.
    row("first cell", "啊", {"a"});
    row("first cell of the last row", "鳌", {"ao"});
    row("last cell", "齄", {"zha"});
    row("six letters", "中", {"zhong"});
    row("u for u-umlaut, no second reading", "女", {"nu"});
    row("ue for u-umlaut e", "略", {"lue"});
    row("readings merged once tones are gone", "绿", {"lu"});
    row("first polyphone in the telling rows", "凹", {"ao", "wa"});
    row("everyday reading first", "的", {"de", "di"});
    row("two readings", "长", {"chang", "zhang"});
    row("three readings", "行", {"xing", "hang", "heng"});
    row("three readings, reordered", "和", {"he", "hu", "huo"});
    row("everyday reading before the place-name reading", "牟", {"mou", "mu"});
    row("everyday reading before the rare one", "铣", {"xi", "xian"});
    // A component has no reading, so only number 1 is checked and it must be empty.
    row("component", "氵", {});
}

void TestCharPinyin::tellingRows()
{
    QFETCH(QByteArray, character);
    QFETCH(QStringList, readings);
    // Runs one past the listed readings, so the slot after the last one must be empty. With three
    // readings, number 4 is checked.
    for (int number = 1; number <= readings.size() + 1; ++number) {
        const QString expected = number <= readings.size() ? readings[number - 1] : QString();
        QCOMPARE(QString::fromStdString(charPinyin(character.toStdString(), number)), expected);
    }
}

// Out-of-range reading numbers and malformed text. Numbers below 1, down to INT_MIN, mean the
// first reading; numbers past the filled slots give nothing.
void TestCharPinyin::lookup_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("readingNumber");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray de = bytes("的"_gbk);
    QTest::newRow("only the first character counts") << bytes("中国"_gbk) << 1 << QByteArray("zhong");
    QTest::newRow("reading 0 is the first") << de << 0 << QByteArray("de");
    QTest::newRow("negative reading is the first") << de << -7 << QByteArray("de");
    QTest::newRow("INT_MIN is the first") << de << INT_MIN << QByteArray("de");
    QTest::newRow("second reading") << de << 2 << QByteArray("di");
    // The character has two readings, so its third slot is empty even though slots exist up to 3.
    QTest::newRow("empty third slot") << de << 3 << QByteArray();
    QTest::newRow("beyond the row") << de << 4 << QByteArray();
    QTest::newRow("INT_MAX") << de << INT_MAX << QByteArray();
    QTest::newRow("third reading") << bytes("行"_gbk) << 3 << QByteArray("heng");
    QTest::newRow("single reading has no second") << bytes("中"_gbk) << 2 << QByteArray();
    // One of the five empty cells of row 0xD7.
    QTest::newRow("unassigned cell") << QByteArray("\xD7\xFA") << 1 << QByteArray();
    QTest::newRow("one ASCII byte") << QByteArray("a") << 1 << QByteArray();
    QTest::newRow("two ASCII bytes") << QByteArray("ab") << 1 << QByteArray();
    QTest::newRow("empty text") << QByteArray() << 1 << QByteArray();
    QTest::newRow("lone lead byte") << QByteArray("\xB0") << 1 << QByteArray();
    // 0xFF lies outside the trail range 0xA1 to 0xFE.
    QTest::newRow("trail 0xFF") << QByteArray("\xB0\xFF") << 1 << QByteArray();
    QTest::newRow("ASCII after a lead byte") << QByteArray("\xB0" "a") << 1 << QByteArray();
    QTest::newRow("full-width letter") << bytes("Ａ"_gbk) << 1 << QByteArray();
    QTest::newRow("full-width space") << QByteArray("\xA1\xA1") << 1 << QByteArray();
    // A GBK character whose lead byte is below 0xB0 gets no reading, because only the GB2312 hanzi
    // rows have them.
    QTest::newRow("GBK-only character") << bytes("丂"_gbk) << 1 << QByteArray();
}

void TestCharPinyin::lookup()
{
    QFETCH(QByteArray, text);
    QFETCH(int, readingNumber);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(charPinyin(text.toStdString(), readingNumber)), expected);
}

// APPLESS: no QCoreApplication is created, since charPinyin needs none.
QTEST_APPLESS_MAIN(TestCharPinyin)
#include "test_char_pinyin.moc"
