#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "game/random_characters.h"
#include "platform/random.h"
#include "platform/timestamp_counter.h"
#include "text/gbk.h"

namespace {
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

// The counter reading whose generator step gives v (0..32767): the step is
// invertible, its multiplier being odd.
std::uint32_t readingForValue(std::uint32_t v)
{
    constexpr std::uint32_t multiplier = 214013;
    std::uint32_t inverse = multiplier;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - multiplier * inverse;
    return inverse * ((v << 16) - 2531011u);
}

// The reading that makes one random byte come out as byte (0xB0..0xDA).
std::uint32_t readingForByte(unsigned char byte)
{
    return readingForValue(static_cast<std::uint32_t>(256 - byte - 38));
}

constexpr int byteValues = 43;                       // 0xB0..0xDA
constexpr int characterCount = byteValues * byteValues; // 1849
// 100 of each character on an even spread.
constexpr int spreadDraws = 100 * characterCount;

// How evenly spreadDraws characters from makeRandomCharacters fall.
struct Spread {
    int distinct = 0;
    // Pearson's statistic against an even spread over the 1849 characters.
    double chiSquare = 0;
    // The share of the most frequent difference trail - lead; an even spread
    // gives at most 43 / 1849 = 2.3 % (the difference 0).
    double largestDifferenceShare = 0;
};

Spread spreadOfDraws()
{
    std::vector<int> counts(characterCount);
    std::vector<int> differences(2 * byteValues - 1);
    for (int i = 0; i < spreadDraws; ++i) {
        const Text character = makeRandomCharacters(1);
        const int lead = static_cast<unsigned char>(character.at(0)) - 0xB0;
        const int trail = static_cast<unsigned char>(character.at(1)) - 0xB0;
        ++counts.at(static_cast<std::size_t>(lead * byteValues + trail));
        ++differences.at(static_cast<std::size_t>(trail - lead + byteValues - 1));
    }
    Spread spread;
    constexpr double expected = double(spreadDraws) / characterCount;
    for (int count : counts) {
        spread.distinct += count > 0;
        spread.chiSquare += (count - expected) * (count - expected) / expected;
    }
    spread.largestDifferenceShare = double(*std::max_element(differences.begin(), differences.end())) / spreadDraws;
    return spread;
}
} // namespace

class TestRandomCharacters : public QObject {
    Q_OBJECT

    std::deque<std::uint32_t> readings;

    void substituteReadings(std::deque<std::uint32_t> values)
    {
        readings = std::move(values);
        setTimestampCounterSource([this] {
            const std::uint32_t t = readings.front();
            readings.pop_front();
            return t;
        });
    }

    // Readings that make the random bytes come out as these bytes, in order.
    void substituteBytes(const QByteArray& bytes)
    {
        std::deque<std::uint32_t> values;
        for (char byte : bytes)
            values.push_back(readingForByte(static_cast<unsigned char>(byte)));
        substituteReadings(std::move(values));
    }

private slots:
    void cleanup()
    {
        setTimestampCounterSource({});
        QVERIFY2(readings.empty(), "every substituted reading is used");
    }

    void randomBetweenArithmetic_data()
    {
        QTest::addColumn<std::uint32_t>("reading");
        QTest::addColumn<std::int32_t>("low");
        QTest::addColumn<std::int32_t>("high");
        QTest::addColumn<std::int32_t>("expected");
        // 0xDEADBEEF steps to 0xC7A1DDF6: bit 31 set and dropped, v = 18337.
        QTest::newRow("reading 0, the game's range") << 0u << 38 << 80 << 76;
        QTest::newRow("reading 1, the game's range") << 1u << 38 << 80 << 79;
        QTest::newRow("bit 31 of the step dropped") << 0x12345678u << 38 << 80 << 40;
        QTest::newRow("all ones reading wraps") << 0xFFFFFFFFu << 38 << 80 << 73;
        QTest::newRow("bounds omitted give v") << 0xDEADBEEFu << 0 << 0 << 18337;
        QTest::newRow("one value") << 0xDEADBEEFu << 5 << 5 << 5;
        QTest::newRow("range wider than v") << 0xDEADBEEFu << 0 << 99999 << 18337;
        QTest::newRow("high 0 stands for the largest") << 0xDEADBEEFu << -7 << 0 << 18330;
        QTest::newRow("range at the top") << 0xDEADBEEFu << 2147483600 << int32Max << 2147483601;
        QTest::newRow("negative range") << 0xDEADBEEFu << -100 << 100 << -54;
        QTest::newRow("high far below low wraps wide") << 0xDEADBEEFu << 10 << 5 << 18347;
        QTest::newRow("high one below low gives low") << 0xDEADBEEFu << 5 << 4 << 5;
        QTest::newRow("high -1 below low 0 gives low") << 0xDEADBEEFu << 0 << -1 << 0;
        QTest::newRow("whole 32-bit range") << 0xDEADBEEFu << int32Min << int32Max << int32Min + 18337;
        QTest::newRow("whole range, high omitted") << 0xDEADBEEFu << int32Min << 0 << int32Min + 18337;
    }

    void randomBetweenArithmetic()
    {
        QFETCH(std::uint32_t, reading);
        QFETCH(std::int32_t, low);
        QFETCH(std::int32_t, high);
        QFETCH(std::int32_t, expected);
        substituteReadings({reading});
        QCOMPARE(randomBetween(low, high), expected);
    }

    void randomBetweenDefaultsGiveV()
    {
        substituteReadings({readingForValue(32767)});
        QCOMPARE(randomBetween(), 32767);
    }

    // 32768 = 43 x 762 + 2: the two lowest values get one extra v each.
    void gameRangeRemainderIsUnevenByTwo()
    {
        std::map<std::int32_t, int> counts;
        std::uint32_t v = 0;
        setTimestampCounterSource([&v] { return readingForValue(v++); });
        for (int i = 0; i < 32768; ++i)
            ++counts[randomBetween(38, 80)];
        QCOMPARE(counts.size(), std::size_t(43));
        QCOMPARE(counts.begin()->first, 38);
        QCOMPARE(counts.rbegin()->first, 80);
        for (const auto& [value, count] : counts)
            QCOMPARE(count, value <= 39 ? 763 : 762);
    }

    void characterBytesComeLeadFirst_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("highest then lowest byte") << QByteArray("\xDA\xB0");
        QTest::newRow("lowest then highest byte") << QByteArray("\xB0\xDA");
        QTest::newRow("three characters") << QByteArray("\xC5\xD3\xB0\xB0\xD9\xB4");
    }

    void characterBytesComeLeadFirst()
    {
        QFETCH(QByteArray, bytes);
        substituteBytes(bytes);
        QCOMPARE(QByteArray::fromStdString(makeRandomCharacters(bytes.size() / 2)), bytes);
    }

    void noCharactersGiveNoText_data()
    {
        QTest::addColumn<std::int32_t>("count");
        QTest::newRow("count 0") << 0;
        QTest::newRow("count -1") << -1;
        QTest::newRow("lowest count") << int32Min;
    }

    void noCharactersGiveNoText()
    {
        QFETCH(std::int32_t, count);
        QVERIFY(makeRandomCharacters(count).empty());
        QVERIFY(makeRandomCharacters(count, true).empty());
    }

    void pinyinFlagJoinsFirstReadings()
    {
        substituteBytes(QByteArray::fromStdString("中的"_gbk)); // 的 reads de, then di
        QCOMPARE(QByteArray::fromStdString(makeRandomCharacters(2, true)), QByteArray("zhongde"));
    }

    void charactersWithoutReadingGiveNoPinyin_data()
    {
        QTest::addColumn<QByteArray>("character");
        QTest::newRow("丶") << QByteArray::fromStdString("丶"_gbk);
        QTest::newRow("匚") << QByteArray::fromStdString("匚"_gbk);
        QTest::newRow("刂") << QByteArray::fromStdString("刂"_gbk);
    }

    void charactersWithoutReadingGiveNoPinyin()
    {
        QFETCH(QByteArray, character);
        substituteBytes(character);
        QVERIFY(makeRandomCharacters(1, true).empty());
    }

    void charactersSpreadOverTheWholeRange_data()
    {
        QTest::addColumn<bool>("processorCounter");
        QTest::newRow("the processor's counter, as the game draws") << true;
        // The game's two readings for one character come a few dozen cycles
        // apart: close readings must still give unrelated bytes.
        QTest::newRow("readings 37 cycles apart") << false;
    }

    // Every one of the 1849 characters comes, the counts pass a chi-square
    // test (1848 degrees of freedom: mean 1848, deviation 61; 2300 lies more
    // than 7 deviations out), and no difference between the two bytes stands out.
    void charactersSpreadOverTheWholeRange()
    {
        QFETCH(bool, processorCounter);
        std::uint64_t reading = 0x0000'2A5F'0C3B'9E10u;
        if (!processorCounter)
            setTimestampCounterSource([&reading] { return mixCounterReading(reading += 37); });
        const Spread spread = spreadOfDraws();
        qInfo("%d distinct characters, chi-square %.0f, most frequent byte difference %.2f %%", spread.distinct,
              spread.chiSquare, 100 * spread.largestDifferenceShare);
        QCOMPARE(spread.distinct, characterCount);
        QVERIFY2(spread.chiSquare < 2300, qPrintable(QString::number(spread.chiSquare)));
        QVERIFY2(spread.largestDifferenceShare < 0.03, qPrintable(QString::number(spread.largestDifferenceShare)));
    }

    // t is MurmurHash3's 64-bit finaliser of the whole reading, low 32 bits:
    // neighbouring readings, and readings that differ only above bit 31, give
    // unrelated values.
    void mixingUsesTheWholeReading_data()
    {
        QTest::addColumn<quint64>("reading");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("reading 1") << quint64(1) << quint32(0x34C2CB2Cu);
        QTest::newRow("reading 2, one step on") << quint64(2) << quint32(0x650683E7u);
        QTest::newRow("reading 2^32 + 1, differs from 1 above bit 31") << quint64(0x1'0000'0001u)
                                                                        << quint32(0xABD5E507u);
        QTest::newRow("all ones") << quint64(0xFFFF'FFFF'FFFF'FFFFu) << quint32(0x4B825F21u);
    }

    void mixingUsesTheWholeReading()
    {
        QFETCH(quint64, reading);
        QFETCH(quint32, expected);
        QCOMPARE(mixCounterReading(reading), expected);
    }

    // The processor's counter itself, as the game draws: every byte in range and
    // every one of the 43 values seen, in lead and in trail position.
    void processorCounterCoversTheRange()
    {
        std::set<unsigned char> leads;
        std::set<unsigned char> trails;
        for (int i = 0; i < 20000; ++i) {
            const Text character = makeRandomCharacters(1);
            QCOMPARE(character.size(), std::size_t(2));
            const auto lead = static_cast<unsigned char>(character[0]);
            const auto trail = static_cast<unsigned char>(character[1]);
            QVERIFY(lead >= 0xB0 && lead <= 0xDA);
            QVERIFY(trail >= 0xB0 && trail <= 0xDA);
            leads.insert(lead);
            trails.insert(trail);
        }
        QCOMPARE(leads.size(), std::size_t(43));
        QCOMPARE(trails.size(), std::size_t(43));
    }
};

QTEST_APPLESS_MAIN(TestRandomCharacters)
#include "test_random_characters.moc"
