// Numbers as text and rounding to decimal places.
#include <QtTest>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "fuzz/number_text_model.h"
#include "text/number_text.h"

namespace {

// Volatile so that 0 / 0 and 5 / 0 are computed by the processor, as the game
// computes them, not folded by the compiler.
volatile double zero = 0.0;

// Reinterprets 64 bits as a double, so tests can name exact subnormals and NaN payloads; for
// example, fromBits(1) is the smallest subnormal.
double fromBits(quint64 bits)
{
    return std::bit_cast<double>(bits);
}

// The bits of a double. They tell -0.0 from 0.0, and one NaN from another, which == cannot do.
quint64 bitsOf(double value)
{
    return std::bit_cast<quint64>(value);
}

// The reference formatter's text for a value, as a QByteArray for comparison.
QByteArray modelText(double value)
{
    return QByteArray::fromStdString(number_model::realText(value));
}

} // namespace

// Each slot is a separate QtTest test function; the _data slots feed the one after them.
class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void intToText_data();
    void intToText();
    void realToText_data();
    void realToText();
    void realToTextAgreesWithModelOnRandomDoubles();
    void roundNumber_data();
    void roundNumber();
    void roundNumberKeepsSignAndNan_data();
    void roundNumberKeepsSignAndNan();
};

// The full qint32 range, including INT32_MIN, whose magnitude does not fit in a qint32.
void TestNumberText::intToText_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("zero") << 0 << QByteArray("0");
    QTest::newRow("frame delay") << 100 << QByteArray("100");
    QTest::newRow("minus one") << -1 << QByteArray("-1");
    QTest::newRow("highest") << INT32_MAX << QByteArray("2147483647");
    QTest::newRow("lowest") << INT32_MIN << QByteArray("-2147483648");
}

void TestNumberText::intToText()
{
    QFETCH(qint32, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(::intToText(value)), expected);
}

// Together the rows fix the format: 13 significant digits with trailing zeros dropped, and fixed
// notation from 0.0001 up to 13 integer digits. Outside that range an exponent form with a sign
// and three digits is used, as in "1e-007". Infinities and NaNs get their own "1.#…" spellings.
void TestNumberText::realToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("short decimal") << 2.344 << QByteArray("2.344");
    // 0.1 + 0.2 is 0.30000000000000004. At 13 digits that is 0.3000000000000, which prints as
    // "0.3".
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << QByteArray("0.3");
    // Thirteen threes: the digit count is significant digits, not decimal places.
    QTest::newRow("a third") << 1.0 / 3 << QByteArray("0.3333333333333");
    QTest::newRow("1e-7") << 1e-7 << QByteArray("1e-007");
    QTest::newRow("fraction after eight digits") << 12345678.9 << QByteArray("12345678.9");
    QTest::newRow("integral") << 100.0 << QByteArray("100");
    QTest::newRow("negative") << -2.5 << QByteArray("-2.5");
    QTest::newRow("smallest fixed") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("largest exponent form below 1") << 0.00001 << QByteArray("1e-005");
    QTest::newRow("thirteen integer digits") << 1234567890123.0 << QByteArray("1234567890123");
    QTest::newRow("fourteen integer digits") << 12345678901234.0 << QByteArray("1.234567890123e+013");
    QTest::newRow("1.5e20") << 1.5e20 << QByteArray("1.5e+020");
    // At 13 digits, 9.99999999999999 rounds to 10.00000000000, so the result gains an integer
    // digit and loses the fraction.
    QTest::newRow("rounds up into the next decade") << 9.99999999999999 << QByteArray("10");
    // 2^-20 is exactly 9.5367431640625e-7, so the 14th digit is a 5 with nothing after it. The tie
    // goes up to …4063.
    QTest::newRow("2^-20, exact tie rounds up") << std::ldexp(1.0, -20) << QByteArray("9.536743164063e-007");
    // The 13 digits 1234567891234 are followed by 5679, so the last one rounds up to 5.
    QTest::newRow("fourteenth digit rounds up") << 123456789.12345679 << QByteArray("123456789.1235");
    // The sign of negative zero is not printed.
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    // On the processor, 0 / 0 gives the NaN with the sign bit set and no payload (0xFFF8…, as row
    // 737 checks). That NaN prints as "-1.#IND".
    QTest::newRow("0 / 0") << zero / zero << QByteArray("-1.#IND");
    QTest::newRow("5 / 0") << 5 / zero << QByteArray("1.#INF");

    QTest::newRow("1e12") << 1e12 << QByteArray("1000000000000");
    QTest::newRow("1e13") << 1e13 << QByteArray("1e+013");
    QTest::newRow("0.00009") << 0.00009 << QByteArray("9e-005");
    // Rounding to 13 digits carries into a sixth integer digit, giving 100000.
    QTest::newRow("rounds up to 1e5") << 99999.99999999999 << QByteArray("100000");
    // The value rounds to 1.000000000000e-4, and the form is chosen after rounding, so it is
    // printed fixed.
    QTest::newRow("rounds up out of the exponent form") << 9.99999999999999e-5 << QByteArray("0.0001");
    // Thirteen integer digits round up to 10^13, which needs the exponent form.
    QTest::newRow("rounds up into the exponent form") << 9999999999999.9 << QByteArray("1e+013");
    // Exactly 3.66933300640949999..., 3.6693330064095000 to 17 digits.
    QTest::newRow("tie made by the 17-digit expansion rounds up") << 3.6693330064095
                                                                  << QByteArray("3.66933300641");
    // The largest finite double keeps the three-digit exponent.
    QTest::newRow("largest double") << 1.7976931348623157e308 << QByteArray("1.797693134862e+308");
    QTest::newRow("smallest subnormal") << fromBits(1) << QByteArray("4.940656458412e-324");
    QTest::newRow("negative exponent form") << -1.5e-10 << QByteArray("-1.5e-010");
    QTest::newRow("minus infinity") << -5 / zero << QByteArray("-1.#INF");
    // A positive NaN with no payload prints QNAN, not IND. Only the negative default NaN of 0 / 0
    // is IND.
    QTest::newRow("positive default-payload NaN") << fromBits(0x7FF8'0000'0000'0000) << QByteArray("1.#QNAN");
    QTest::newRow("negative quiet NaN with payload") << fromBits(0xFFF8'0000'0000'0001) << QByteArray("-1.#QNAN");
    // Bit 51 is clear and the payload is non-zero: a signalling NaN.
    QTest::newRow("signalling NaN") << fromBits(0x7FF0'0000'0000'0001) << QByteArray("1.#SNAN");
    // Bit 51 is clear and bit 50 set, so this is still signalling, and the sign is printed.
    QTest::newRow("negative signalling NaN") << fromBits(0xFFF4'0000'0000'0000) << QByteArray("-1.#SNAN");
}

void TestNumberText::realToText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(::realToText(value)), expected);
}

// Compares realToText with number_model::realText on every value. On finite, non-zero values that
// are not 17-digit ties, it also compares with a 13-digit C formatting. Ties are skipped there:
// realToText rounds the 17-digit expansion, so for row 613's value it gives …641. Rounding the
// exact binary value gives 3.669333006409.
void TestNumberText::realToTextAgreesWithModelOnRandomDoubles()
{
    // A fixed seed makes a failure show up again on the next run with the same values.
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    // Any bit pattern: every exponent, both signs, the odd infinity and NaN.
    for (int i = 0; i < 200'000; ++i)
        values.push_back(fromBits(random()));
    // Subnormals, and NaNs with any payload, quiet or signalling.
    for (int i = 0; i < 20'000; ++i) {
        // Only the sign bit is kept.
        const quint64 sign = random() & 0x8000'0000'0000'0000;
        // Only the 52 mantissa bits are kept. With the exponent field at zero this gives a
        // subnormal, or zero when the payload is 0.
        const quint64 payload = random() & 0x000F'FFFF'FFFF'FFFF;
        values.push_back(fromBits(sign | payload));
        // The exponent field is set to all ones. A payload of 0 there would be infinity, so it
        // becomes 1 to keep a NaN; bit 51 decides quiet or signalling.
        values.push_back(fromBits(sign | 0x7FF0'0000'0000'0000 | (payload == 0 ? 1 : payload)));
    }
    // Times in seconds as the game prints them.
    for (int i = 0; i < 50'000; ++i)
        values.push_back(static_cast<double>(random() % 10'000'000) / std::pow(10.0, random() % 7));
    // 14-digit decimals ending in 5, which land on or near a tie at the 14th digit.
    for (int i = 0; i < 60'000; ++i) {
        char decimal[40];
        // A 13-digit number from 10^12 to 10^13 - 1, then a "5", makes 14 digits. The exponent
        // runs from -30 to 29. strtod gives the nearest double, which lies just above or below the
        // decimal tie, or on it.
        std::snprintf(decimal, sizeof decimal, "%lld5e%d",
                      static_cast<long long>(1'000'000'000'000 + random() % 9'000'000'000'000),
                      static_cast<int>(random() % 60) - 30);
        values.push_back(std::strtod(decimal, nullptr));
    }

    int ties = 0;
    int checkedAgainstC = 0;
    QStringList failures;
    for (double value : values) {
        const QByteArray actual = QByteArray::fromStdString(::realToText(value));
        const QByteArray expected = modelText(value);
        if (actual != expected)
            failures << QStringLiteral("%1: %2, model %3").arg(bitsOf(value), 16, 16, QLatin1Char('0'))
                            .arg(QString::fromLatin1(actual), QString::fromLatin1(expected));
        // Infinities, NaNs and zeros are skipped, because their spellings ("1.#INF", and "0" for
        // -0.0) differ from C's.
        if (!std::isfinite(value) || value == 0)
            continue;
        if (number_model::isSeventeenDigitTie(value)) {
            ++ties;
            continue;
        }
        ++checkedAgainstC;
        const QByteArray c = QByteArray::fromStdString(number_model::cFormatThirteen(value));
        if (actual != c)
            failures << QStringLiteral("%1: %2, %.13g %3").arg(bitsOf(value), 16, 16, QLatin1Char('0'))
                            .arg(QString::fromLatin1(actual), QString::fromLatin1(c));
    }
    // Only the first ten failures are shown, each with the value's bits in hex.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 10).join(QLatin1Char('\n'))));
    // Makes sure the tie inputs still reach the 17-digit tie case often enough to test it.
    QVERIFY2(ties > 1000, "the tie rule was hardly exercised");
    // There are 350,000 values in all. Most are finite, non-zero and not ties, so over 250,000
    // must reach the C comparison.
    QVERIFY(checkedAgainstC > 250'000);
}

// Each result is printed through realToText, so the expected texts follow its 13-digit format.
void TestNumberText::roundNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<bool>("placesOmitted");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("half up at the third place") << 2.3445 << 3 << false << QByteArray("2.345");
    QTest::newRow("already three places") << 2.344 << 3 << false << QByteArray("2.344");
    QTest::newRow("a third") << 1.0 / 3 << 3 << false << QByteArray("0.333");
    // 0.285 is stored slightly below itself, so times 100 it falls just short of 28.5. It still
    // rounds up, because of the nudge that row 699 shows.
    QTest::newRow("0.285, scaled short of the half") << 0.285 << 2 << false << QByteArray("0.29");
    QTest::newRow("1.005, scaled short of the half") << 1.005 << 2 << false << QByteArray("1.01");
    QTest::newRow("half away from zero") << 2.5 << 0 << false << QByteArray("3");
    QTest::newRow("negative half away from zero") << -2.5 << 0 << false << QByteArray("-3");
    // Thirteen nines after the 4 are close enough to the half for the nudge to lift them. Eleven
    // nines, in the next row, are not.
    QTest::newRow("lifted to the half by the nudge") << 0.4999999999999 << 0 << false << QByteArray("1");
    QTest::newRow("too far below the half") << 0.49999999999 << 0 << false << QByteArray("0");
    QTest::newRow("places omitted") << 123.456 << 0 << true << QByteArray("123");
    // Negative places round to tens, hundreds and so on: -2 rounds 1234.5678 to 1200.
    QTest::newRow("to hundreds") << 1234.5678 << -2 << false << QByteArray("1200");
    QTest::newRow("half a hundred up") << 1250.0 << -2 << false << QByteArray("1300");
    // The result is -0.0 (see row 734), and realToText prints it as "0".
    QTest::newRow("small negative to zero") << -0.0004 << 3 << false << QByteArray("0");
    QTest::newRow("0 / 0") << zero / zero << 3 << false << QByteArray("-1.#IND");
    QTest::newRow("5 / 0") << 5 / zero << 3 << false << QByteArray("1.#INF");

    QTest::newRow("negative half a hundred") << -1250.0 << -2 << false << QByteArray("-1300");
    QTest::newRow("minus infinity") << -5 / zero << 3 << false << QByteArray("-1.#INF");
    QTest::newRow("minus infinity to hundreds") << -5 / zero << -2 << false << QByteArray("-1.#INF");
    QTest::newRow("average time") << 7.123456 / 3 << 3 << false << QByteArray("2.374");
    // 10^10 × 1e300 overflows. The value comes back unchanged instead of as infinity.
    QTest::newRow("scaled value overflows") << 1e300 << 10 << false << QByteArray("1e+300");
    // 10^INT_MAX overflows, so 0.5 is returned as it is.
    QTest::newRow("scale overflows") << 0.5 << INT_MAX << false << QByteArray("0.5");
    // A rounding unit of 10^400 is larger than any double, so every finite value rounds to zero,
    // as with INT_MIN places.
    QTest::newRow("unit beyond every double") << 5.0 << -400 << false << QByteArray("0");
    QTest::newRow("lowest int places") << 5.0 << INT_MIN << false << QByteArray("0");
}

void TestNumberText::roundNumber()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(bool, placesOmitted);
    QFETCH(QByteArray, expected);
    const double rounded = placesOmitted ? ::roundNumber(value) : ::roundNumber(value, places);
    QCOMPARE(QByteArray::fromStdString(::realToText(rounded)), expected);
}

// Checks bits exactly, since -0.0 compares equal to 0.0 and a NaN compares unequal to itself.
void TestNumberText::roundNumberKeepsSignAndNan_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<quint64>("expectedBits");

    QTest::newRow("small negative gives negative zero") << -0.0004 << 3 << bitsOf(-0.0);
    QTest::newRow("small negative, no places") << -0.3 << 0 << bitsOf(-0.0);
    QTest::newRow("negative zero stays") << -0.0 << 3 << bitsOf(-0.0);
    // The NaN comes back bit for bit: not made positive, not given a payload.
    QTest::newRow("0 / 0 stays the default NaN") << zero / zero << 3 << quint64(0xFFF8'0000'0000'0000);
    QTest::newRow("quiet NaN keeps its payload") << fromBits(0x7FF8'0000'0000'0123) << 3
                                                 << quint64(0x7FF8'0000'0000'0123);
    // A signalling NaN passed through arithmetic would usually come out quieted. Here it must come
    // back unchanged, even with negative places.
    QTest::newRow("signalling NaN stays signalling") << fromBits(0xFFF0'0000'0000'0001) << -2
                                                     << quint64(0xFFF0'0000'0000'0001);
    // Like row 714, but the sign survives, giving -0.0.
    QTest::newRow("negative beyond every double") << -5.0 << -400 << bitsOf(-0.0);
}

void TestNumberText::roundNumberKeepsSignAndNan()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(quint64, expectedBits);
    QCOMPARE(bitsOf(::roundNumber(value, places)), expectedBits);
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "test_number_text.moc"
