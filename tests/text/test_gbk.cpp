// GBK conversion through the system's converter: the game's texts and every
// character it can drop come out the same on each system.
#include <QtTest>

#include <optional>
#include <set>
#include <string>

#include "text/gbk.h"

namespace {

QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The code points of a UTF-8 text.
QList<char32_t> codePoints(const std::string& utf8)
{
    QList<char32_t> points;
    for (const char32_t point : QString::fromUtf8(bytes(utf8)).toUcs4())
        points.append(point);
    return points;
}

} // namespace

class TestGbk : public QObject {
    Q_OBJECT

private slots:
    void bothWays_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QByteArray>("gbk");
        QTest::newRow("nothing") << QByteArray() << QByteArray();
        QTest::newRow("ASCII with a line break") << QByteArray("End\r\n") << QByteArray("End\r\n");
        QTest::newRow("the caption") << QByteArray("打字游戏") << QByteArray("\xB4\xF2\xD7\xD6\xD3\xCE\xCF\xB7");
        QTest::newRow("full-width colon and brackets of the instructions")
            << QByteArray("：【】") << QByteArray("\xA3\xBA\xA1\xBE\xA1\xBF");
        QTest::newRow("first character of the set") << QByteArray("啊") << QByteArray("\xB0\xA1");
        QTest::newRow("last character of the set") << QByteArray("齄") << QByteArray("\xF7\xFE");
        QTest::newRow("a character of GBK outside GB2312") << QByteArray("丂") << QByteArray("\x81\x40");
        QTest::newRow("the euro sign, GBK's one single byte above ASCII") << QByteArray("€") << QByteArray("\x80");
    }

    void bothWays()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(QByteArray, gbk);
        const std::optional<Text> encoded = tryGbkFromUtf8(utf8.toStdString());
        QVERIFY(encoded.has_value());
        QCOMPARE(bytes(*encoded), gbk);
        QCOMPARE(bytes(utf8FromGbk(gbk.toStdString())), utf8);
    }

    void refusedWhenGbkHasNoCode_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("an emoji") << QByteArray("\xF0\x9F\x98\x80");
        QTest::newRow("a Korean syllable") << QByteArray("한");
        QTest::newRow("a character GBK lacks, between two it has") << QByteArray("啊\xF0\xA0\x80\x80啊");
        QTest::newRow("UTF-8 cut short") << QByteArray("\xE5\x95");
        QTest::newRow("an encoded surrogate") << QByteArray("\xED\xA0\x80");
    }

    void refusedWhenGbkHasNoCode()
    {
        QFETCH(QByteArray, utf8);
        QVERIFY(!tryGbkFromUtf8(utf8.toStdString()).has_value());
    }

    void undecodableBytesShowAsReplacement_data()
    {
        QTest::addColumn<QByteArray>("gbk");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("a lead byte at the end") << QByteArray("a\xB0") << QByteArray("a\xEF\xBF\xBD");
        QTest::newRow("a lead byte and a byte that cannot follow it, taken together")
            << QByteArray("a\xB0\x20z") << QByteArray("a\xEF\xBF\xBDz");
        QTest::newRow("0xFF") << QByteArray("\xFF") << QByteArray("\xEF\xBF\xBD");
    }

    void undecodableBytesShowAsReplacement()
    {
        QFETCH(QByteArray, gbk);
        QFETCH(QByteArray, utf8);
        QCOMPARE(bytes(utf8FromGbk(gbk.toStdString())), utf8);
    }

    // Where the systems' converters differ: code page 936 gives the codes
    // GBK leaves to its users, and the empty cells of GB2312's rows, code
    // points of Unicode's private use area; glibc's GBK leaves them
    // undecodable. No text of the game has them.
    void userDefinedCodes_data()
    {
        QTest::addColumn<QByteArray>("gbk");
        QTest::addColumn<QByteArray>("privateUse");
        QTest::newRow("GB2312's empty cell D7FA") << QByteArray("\xD7\xFA") << QByteArray("\xEE\xA0\x90");
        QTest::newRow("user-defined area AAA1") << QByteArray("\xAA\xA1") << QByteArray("\xEE\x80\x80");
        QTest::newRow("user-defined area A140") << QByteArray("\xA1\x40") << QByteArray("\xEE\x93\x86");
    }

    void userDefinedCodes()
    {
        QFETCH(QByteArray, gbk);
        QFETCH(QByteArray, privateUse);
#ifdef Q_OS_WIN
        QCOMPARE(bytes(utf8FromGbk(gbk.toStdString())), privateUse);
        QCOMPARE(bytes(tryGbkFromUtf8(privateUse.toStdString()).value_or("none")), gbk);
#else
        QCOMPARE(bytes(utf8FromGbk(gbk.toStdString())), QByteArray("\xEF\xBF\xBD"));
        QVERIFY(!tryGbkFromUtf8(privateUse.toStdString()).has_value());
#endif
    }

    // Every code of GB2312's characters (rows 0xB0 to 0xF7, the game's among
    // them) decodes to one CJK ideograph of its own and back; the five cells
    // the set leaves empty at the end of row 0xD7 are above.
    void everyCharacterOfTheSetGoesBothWays()
    {
        std::set<char32_t> seen;
        for (int row = 0xB0; row <= 0xF7; ++row) {
            for (int cell = 0xA1; cell <= 0xFE; ++cell) {
                if (row == 0xD7 && cell >= 0xFA)
                    continue;
                const std::string code{static_cast<char>(row), static_cast<char>(cell)};
                const std::string utf8 = utf8FromGbk(code);
                const QList<char32_t> points = codePoints(utf8);
                const QByteArray where = QByteArray::number(row * 256 + cell, 16);
                QVERIFY2(points.size() == 1, where.constData());
                QVERIFY2(points.front() >= 0x4E00 && points.front() <= 0x9FFF, where.constData());
                QVERIFY2(seen.insert(points.front()).second, where.constData());
                QVERIFY2(tryGbkFromUtf8(utf8) == code, where.constData());
            }
        }
        QCOMPARE(seen.size(), std::size_t{6763});
    }
};

QTEST_APPLESS_MAIN(TestGbk)
#include "test_gbk.moc"
