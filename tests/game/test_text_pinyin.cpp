/*
 * Checks pinyinOfText against rows of GBK bytes, mostly built from readable UTF-8 literals by
 * gbk(), each with the keepOthers flag and the exact bytes expected. With the flag off only
 * readings come out, separated by single spaces. With it on, the other bytes stay in place and
 * readings are spaced from their neighbours. Lone, malformed and single-byte codes are covered in
 * both modes. The pinyinOfText slot feeds each row through the free function and compares bytes,
 * so a row's expectation includes every space.
 */
#include <QtTest>

#include "game/text_pinyin.h"
#include "text/gbk.h"

namespace {

// Converts a UTF-8 literal to GBK bytes so rows can be written in readable characters; ASCII bytes
// are the same in both encodings.
QByteArray gbk(const char* utf8)
{
    return QByteArray::fromStdString(gbkFromUtf8(utf8));
}

} // namespace

class TestTextPinyin : public QObject {
    Q_OBJECT

private slots:
    void pinyinOfText_data();
    void pinyinOfText();
};

void TestTextPinyin::pinyinOfText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("keepOthers");
    QTest::addColumn<QByteArray>("expected");

    // The game's use: the flag off.
    QTest::newRow("one character, no trailing space") << gbk("中") << false << QByteArray("zhong");
    QTest::newRow("first reading of a polyphone") << gbk("的") << false << QByteArray("de");
    QTest::newRow("readings separated by one space") << gbk("中国") << false << QByteArray("zhong guo");
    // Components and full-width punctuation have no reading, so with the flag off they leave
    // nothing, not even a space.
    QTest::newRow("component has no reading") << gbk("氵") << false << QByteArray();
    QTest::newRow("full-width comma dropped") << gbk("，") << false << QByteArray();
    QTest::newRow("empty text") << QByteArray() << false << QByteArray();
    QTest::newRow("ASCII dropped") << gbk("a中1") << false << QByteArray("zhong");
    QTest::newRow("line break dropped") << gbk("中\r\n国") << false << QByteArray("zhong guo");
    QTest::newRow("placeholder character is read") << gbk("空中") << false << QByteArray("kong zhong");
    // 0xB0 is a lead byte with no trail after it, so it forms no character and is dropped.
    QTest::newRow("lone lead byte") << QByteArray("a\xB0") << false << QByteArray();
    // 0xB0 followed by 0xFF gives no readable character; both bytes go, and 中 after them is still
    // found.
    QTest::newRow("0xFF trail") << QByteArray("\xB0\xFF") + gbk("中") << false << QByteArray("zhong");
    QTest::newRow("GBK-only character") << gbk("丂中") << false << QByteArray("zhong");
    // 0x80 is taken as one byte on its own, not as the lead of a pair, so 中 stays aligned and is
    // read.
    QTest::newRow("0x80 is one byte") << "\x80" + gbk("中") << false << QByteArray("zhong");

    // Other characters kept.
    QTest::newRow("kept: separators around a reading") << gbk("a中b") << true << QByteArray("a zhong b");
    QTest::newRow("kept: ASCII only") << QByteArray("ab") << true << QByteArray("ab");
    // A plain ASCII space is removed; in the next row the spaces come only from the readings'
    // separators.
    QTest::newRow("kept: ASCII space removed") << QByteArray("a b") << true << QByteArray("ab");
    QTest::newRow("kept: space before a reading leaves two")
        << gbk("中 国") << true << QByteArray("zhong  guo");
    QTest::newRow("kept: trailing space cut") << gbk("中 ") << true << QByteArray("zhong");
    // A reading gets a space after it before CR LF, but none is added between LF and the next
    // reading.
    QTest::newRow("kept: no separator after CR LF")
        << gbk("中\r\n国") << true << gbk("zhong \r\nguo");
    QTest::newRow("kept: lone CR before a reading") << gbk("\r国") << true << QByteArray("\r guo");
    QTest::newRow("kept: CR at the end") << gbk("中\r") << true << QByteArray("zhong \r");
    QTest::newRow("kept: full-width comma") << gbk("中，国") << true << gbk("zhong ，guo");
    QTest::newRow("kept: full-width space") << gbk("中　国") << true << gbk("zhong 　guo");
    QTest::newRow("kept: component") << gbk("氵中") << true << gbk("氵zhong");
    QTest::newRow("kept: placeholder character is read") << gbk("空a") << true << QByteArray("kong a");
    QTest::newRow("kept: lone lead byte dropped") << QByteArray("a\xB0") << true << QByteArray("a");
    QTest::newRow("kept: lone lead byte after a reading")
        << gbk("中") + "\xB0" << true << QByteArray("zhong");
    QTest::newRow("kept: 0xFF trail") << QByteArray("\xB0\xFF") + gbk("中") << true
                                      << QByteArray("\xB0\xFFzhong");
    QTest::newRow("kept: GBK-only character") << gbk("丂") << true << gbk("丂");
    // 0x80 stays one byte to the end; the placeholder never shows.
    QTest::newRow("kept: 0x80 before a reading") << "\x80" + gbk("中") << true << QByteArray("\x80 zhong");
    QTest::newRow("kept: 0x80 between readings")
        << gbk("中") + "\x80" + gbk("国") << true << QByteArray("zhong \x80 guo");
    QTest::newRow("kept: 0x80 before a space") << QByteArray("\x80 a") << true << QByteArray("\x80" "a");
    QTest::newRow("kept: 0x80 at the end") << gbk("中") + "\x80" << true << QByteArray("zhong \x80");
}

void TestTextPinyin::pinyinOfText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, keepOthers);
    QFETCH(QByteArray, expected);
    // The slot has the same name as the function under test and hides it inside the class, so the
    // call is qualified with ::.
    QCOMPARE(QByteArray::fromStdString(::pinyinOfText(text.toStdString(), keepOthers)), expected);
}

QTEST_APPLESS_MAIN(TestTextPinyin)
#include "test_text_pinyin.moc"
