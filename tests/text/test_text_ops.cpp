/*
 * Tests the byte-level text functions of text_ops, all of which treat GBK text as bytes with
 * 1-based positions. The search, replace and space functions move one character at a time, so a
 * lead byte and its trail byte go together. Replacement global operator new and delete count the
 * process's allocations, so concatTexts can be held to a single one. Fatal errors end the process,
 * so fatalReports reruns this same executable with TEXT_OPS_FATAL_CASE set. main then runs that
 * one case through runFatalCase instead of the tests, and the parent checks the child's exit code
 * and standard error.
 */
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "platform/fatal_error.h"
#include "support/fatal_exit_code.h"
#include "text/fatal_error_report.h"
#include "text/gbk.h"
#include "text/text_ops.h"

// Counts every allocation of the process, so a test can see how many one call makes.
// The forms that do not throw are replaced too, so every new and delete meet
// in malloc and free: a sanitizer's own nothrow new (Qt's QMetaType::create
// uses it for test data) would not match the free of the delete below.
std::atomic<long> allocationCount{0};

// Counts each allocation, including Qt's and QtTest's, so a test must read the count right before
// and right after the call it measures. A request for 0 bytes asks malloc for 1. A null from
// malloc becomes std::bad_alloc, which the child's memory case depends on.
void* operator new(std::size_t size)
{
    ++allocationCount;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// Counted like the throwing form, but returns null instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationCount;
    return std::malloc(size ? size : 1);
}

// Each delete form ends in free, matching the malloc of the news above.
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

// The plain delete for the replaced new.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

// The size is ignored, since free needs none.
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// The child process runs the case named here instead of the tests.
constexpr char fatalCaseVariable[] = "TEXT_OPS_FATAL_CASE";

// 32 MiB. Four pieces make 128 MiB, and the allocation report expects 4 * pieceBytes + 1 bytes.
constexpr int pieceBytes = 32 << 20;

// Converts a Text for QtTest comparison and printing.
QByteArray bytes(const Text& text)
{
    return QByteArray::fromStdString(text);
}

// Copies count() bytes from the array's storage, zero bytes included.
QByteArray bytes(const ByteArray& array)
{
    return QByteArray(reinterpret_cast<const char*>(array.bytes().data()), array.count());
}

// Views the QByteArray's bytes without copying; the QByteArray must outlive the view.
std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Copies the bytes into a new ByteArray.
ByteArray byteArray(const QByteArray& bytes)
{
    return ByteArray(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// Lets test texts be written in UTF-8 and compared as GBK bytes.
QByteArray gbk(const char* utf8)
{
    return bytes(gbkFromUtf8(utf8));
}

#ifndef Q_OS_WIN
// Leaves the process little more address space than it uses, then asks for
// four pieces' worth in one result. Windows has no limit of a process's own
// address space to set.
int exhaustMemoryInConcat()
{
    // The piece is made before the limit is set, so its 32 MiB are already part of the size read
    // next.
    const Text piece(pieceBytes, 'a');
    long pages = 0;
    // The first field of /proc/self/statm is the process's total virtual size in pages.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // A return of 2 means the case could not be set up. It is not the fatal exit code, so the
    // parent's check fails.
    if (pages == 0)
        return 2;
    // Room for two more pieces. The result needs four pieces plus one byte, so its allocation
    // cannot fit even before fragmentation.
    const rlim_t headroom = 2 * static_cast<rlim_t>(pieceBytes);
    // The soft limit is the current size in bytes (pages × page size) plus the headroom. The hard
    // limit stays unlimited.
    const rlimit limit{static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom,
                       RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    // Returning here means concatTexts came back instead of ending the process. That is 0 if the
    // result somehow has the full length and 3 otherwise; neither is the fatal exit code.
    return textLength(concatTexts(piece, piece, piece, piece)) == 4 * pieceBytes ? 0 : 3;
}
#endif

// Runs in the child. The presenter is installed first so that the report goes to standard error,
// where the parent reads it.
int runFatalCase(std::string_view name)
{
    setFatalErrorPresenter(presentFatalErrorOnStandardError);
    // Element numbers run from 1, so 0 and 3 are both out of range for this two-byte array.
    const ByteArray two = textToBytes("ab");
    if (name == "index-below-one")
        return two.element(0);
    if (name == "index-above-count")
        return two.element(3);
#ifndef Q_OS_WIN
    if (name == "allocation")
        return exhaustMemoryInConcat();
#endif
    // An unknown case name gives 2, which fails the parent's exit code check.
    return 2;
}

} // namespace

// Each slot is a separate QtTest test function; the _data slots feed the one after them.
class TestTextOps : public QObject {
    Q_OBJECT

private slots:
    void leftAndRight_data();
    void leftAndRight();
    void textMid_data();
    void textMid();
    void charFromCode_data();
    void charFromCode();
    void findText_data();
    void findText();
    void replaceSubtext_data();
    void replaceSubtext();
    void removeAllSpaces_data();
    void removeAllSpaces();
    void compareTexts_data();
    void compareTexts();
    void concatTexts();
    void bytesMid_data();
    void bytesMid();
    void bytesToText_data();
    void bytesToText();
    void elementReadsOneBased();
    void realToInteger_data();
    void realToInteger();
    void fatalReports_data();
    void fatalReports();
};

// Counts are in bytes, so a count can cut a double-byte character. A count of zero or less gives
// no text, and a count past the length gives the whole text.
void TestTextOps::leftAndRight_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");

    // 中国 is D6 D0 B9 FA. Three bytes from the left end inside 国, and three from the right start
    // inside 中.
    QTest::newRow("cuts a character in half") << gbk("中国") << 3 << QByteArray("\xD6\xD0\xB9") << QByteArray("\xD0\xB9\xFA");
    QTest::newRow("one byte of one character") << gbk("中") << 1 << QByteArray("\xD6") << QByteArray("\xD0");
    QTest::newRow("ascii") << QByteArray("abc") << 1 << QByteArray("a") << QByteArray("c");
    QTest::newRow("count zero gives no text") << gbk("中国") << 0 << QByteArray() << QByteArray();
    QTest::newRow("negative count gives no text") << gbk("中国") << -1 << QByteArray() << QByteArray();
    QTest::newRow("count beyond the length copies") << gbk("中国") << 100 << gbk("中国") << gbk("中国");
    // INT_MAX must be clipped to the length without overflow.
    QTest::newRow("largest count copies") << QByteArray("abc") << std::numeric_limits<int>::max()
                                          << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("no text") << QByteArray() << 2 << QByteArray() << QByteArray();
}

void TestTextOps::leftAndRight()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);

    QCOMPARE(bytes(textLeft(view(text), count)), left);
    QCOMPARE(bytes(textRight(view(text), count)), right);
}

// start is 1-based, and any start below 1 gives no text. bytesMid differs here, treating such
// starts as 1. count is cut at the end of the text.
void TestTextOps::textMid_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("start 0 is not moved to 1") << QByteArray("abcdef") << 0 << 2 << QByteArray();
    QTest::newRow("negative start") << QByteArray("abcdef") << -3 << 5 << QByteArray();
    QTest::newRow("cut at the end") << QByteArray("abcdef") << 5 << 10 << QByteArray("ef");
    QTest::newRow("start past the end") << QByteArray("abcdef") << 7 << 1 << QByteArray();
    QTest::newRow("start on the last byte") << QByteArray("abcdef") << 6 << 1 << QByteArray("f");
    QTest::newRow("count zero") << QByteArray("abcdef") << 2 << 0 << QByteArray();
    // start + count would overflow an int, so the count must be clipped without adding them.
    QTest::newRow("largest count does not overflow") << QByteArray("abcdef") << 2 << std::numeric_limits<int>::max()
                                                     << QByteArray("bcdef");
    // Starting at byte 2 takes the trail byte of 中 and the lead byte of 国: no character boundaries
    // are kept.
    QTest::newRow("from a trail byte") << gbk("中国") << 2 << 2 << QByteArray("\xD0\xB9");
}

void TestTextOps::textMid()
{
    QFETCH(QByteArray, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(::textMid(view(text), start, count)), expected);
}

// Only the low 8 bits of the code are kept. For example, -38 gives 256 - 38 = 218 = 0xDA, and -80
// gives 0xB0. A low byte of zero gives an empty text, not a zero byte.
void TestTextOps::charFromCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("-38 is the highest game byte") << -38 << QByteArray("\xDA");
    QTest::newRow("-80 is the lowest game byte") << -80 << QByteArray("\xB0");
    QTest::newRow("ascii letter") << 65 << QByteArray("A");
    QTest::newRow("256 keeps a zero byte: no text") << 256 << QByteArray();
    QTest::newRow("zero") << 0 << QByteArray();
    QTest::newRow("high bits dropped") << 0x1FF << QByteArray("\xFF");
    QTest::newRow("-256 keeps a zero byte") << -256 << QByteArray();
}

void TestTextOps::charFromCode()
{
    QFETCH(int, code);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(::charFromCode(code)), expected);
}

// The result is a 1-based byte position in the whole text, or -1. The walk steps over a lead byte
// and its trail together, so a match starting on a trail byte is never found. 泄 is the bytes D0
// B9, which straddle 中 and 国 and only match when the walk starts at byte 2.
void TestTextOps::findText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("expected");

    QTest::newRow("not on the trail byte of the first character") << gbk("中国") << gbk("泄") << 1 << false << -1;
    QTest::newRow("found when the walk starts on that byte") << gbk("中国") << gbk("泄") << 2 << false << 2;
    QTest::newRow("second character") << gbk("中国") << gbk("国") << 1 << false << 3;
    // 0xB0 is taken as a lead byte, so "\xB0c" is one character and the 'c' is never tested on its
    // own.
    QTest::newRow("ascii trail byte is not a character") << QByteArray("\xB0" "c") << QByteArray("c") << 1 << false << -1;
    QTest::newRow("after a double-byte character") << gbk("中c") << QByteArray("c") << 1 << false << 3;
    // A lead byte with no byte after it stops the search.
    QTest::newRow("lone lead byte at the end ends the walk") << QByteArray("ab\xB0") << QByteArray("x") << 1 << false << -1;
    QTest::newRow("position counts from the whole text") << QByteArray("abcabc") << QByteArray("c") << 4 << false << 6;
    QTest::newRow("start below 1 is the beginning") << QByteArray("abc") << QByteArray("c") << -5 << false << 3;
    QTest::newRow("start 0 is the beginning") << QByteArray("abc") << QByteArray("a") << 0 << false << 1;
    QTest::newRow("start past the end") << QByteArray("abc") << QByteArray("c") << 4 << false << -1;
    QTest::newRow("find longer than the text") << QByteArray("ab") << QByteArray("abc") << 1 << false << -1;
    QTest::newRow("find longer than what remains") << QByteArray("abab") << QByteArray("ab") << 4 << false << -1;
    // An empty find gives 1 whenever start is within the text, even when start is 3.
    QTest::newRow("empty find within the text gives 1") << QByteArray("abc") << QByteArray() << 3 << false << 1;
    QTest::newRow("empty find past the end") << QByteArray("abc") << QByteArray() << 4 << false << -1;
    QTest::newRow("empty find in no text") << QByteArray() << QByteArray() << 1 << false << -1;
    QTest::newRow("case differs") << QByteArray("ABC") << QByteArray("b") << 1 << false << -1;
    QTest::newRow("ignore case") << QByteArray("ABC") << QByteArray("b") << 1 << true << 2;
    // '[' and '{' differ by the same 0x20 as 'A' and 'a', but they are not letters, so they are
    // not folded.
    QTest::newRow("ignore case folds only letters") << QByteArray("a[") << QByteArray("{") << 1 << true << -1;
}

void TestTextOps::findText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, find);
    QFETCH(int, start);
    QFETCH(bool, ignoreCase);
    QFETCH(int, expected);

    QCOMPARE(::findText(view(text), view(find), start, ignoreCase), expected);
}

// count -1 means every match and 0 means none. Matches before start are kept and not counted, as
// "a a a a" from 3 with count 1 shows. Matches are taken left to right without overlap, and
// inserted text is not searched again. An empty find or a start past the end gives a copy.
void TestTextOps::replaceSubtext_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray spaced("a a a");
    QTest::newRow("every occurrence") << spaced << QByteArray(" ") << QByteArray() << 1 << -1 << true << QByteArray("aaa");
    QTest::newRow("count 1") << spaced << QByteArray(" ") << QByteArray() << 1 << 1 << true << QByteArray("aa a");
    QTest::newRow("count 0 copies") << spaced << QByteArray(" ") << QByteArray() << 1 << 0 << true << spaced;
    QTest::newRow("from start 3") << spaced << QByteArray(" ") << QByteArray() << 3 << -1 << true << QByteArray("a aa");
    QTest::newRow("count counts from the start") << QByteArray("a a a a") << QByteArray(" ") << QByteArray() << 3 << 1
                                                 << true << QByteArray("a aa a");
    QTest::newRow("start below 1 is the beginning") << spaced << QByteArray(" ") << QByteArray() << -5 << -1 << true
                                                    << QByteArray("aaa");
    QTest::newRow("start past the end copies") << spaced << QByteArray(" ") << QByteArray() << 6 << -1 << true << spaced;
    QTest::newRow("empty find copies") << spaced << QByteArray() << QByteArray("x") << 1 << -1 << true << spaced;
    QTest::newRow("no overlapping matches") << QByteArray("aaa") << QByteArray("aa") << QByteArray("b") << 1 << -1
                                            << true << QByteArray("ba");
    QTest::newRow("inserted text is not searched") << QByteArray("aa") << QByteArray("a") << QByteArray("aa") << 1
                                                   << -1 << true << QByteArray("aaaa");
    QTest::newRow("case-insensitive") << QByteArray("Abc") << QByteArray("a") << QByteArray("x") << 1 << -1 << false
                                      << QByteArray("xbc");
    QTest::newRow("case-sensitive") << QByteArray("Abc") << QByteArray("a") << QByteArray("x") << 1 << -1 << true
                                    << QByteArray("Abc");
    QTest::newRow("everything removed gives no text") << QByteArray(" ") << QByteArray(" ") << QByteArray() << 1 << -1
                                                      << true << QByteArray();
    QTest::newRow("not on a trail byte") << gbk("中国") << gbk("泄") << QByteArray("x") << 1 << -1 << true << gbk("中国");
    // Starting at byte 2, the walk meets D0 B9 as one unit and replaces it. Only D6 and FA of the
    // original text remain, around the x.
    QTest::newRow("on that byte when the walk starts there") << gbk("中国") << gbk("泄") << QByteArray("x") << 2 << -1
                                                             << true << QByteArray("\xD6x\xFA");
    QTest::newRow("double-byte replacement") << gbk("中 国") << QByteArray(" ") << gbk("和") << 1 << -1 << true
                                             << gbk("中和国");
    // The walk reaches the lone lead byte, which cannot form a character, and the result leaves it
    // out.
    QTest::newRow("lone lead byte reached is dropped") << QByteArray("ab\xB0") << QByteArray("x") << QByteArray("y") << 1
                                                       << -1 << true << QByteArray("ab");
    // A two-byte find cannot fit in the one byte left, so the walk stops before the lead byte and
    // it is copied.
    QTest::newRow("lone lead byte not reached is kept") << QByteArray("ab\xB0") << QByteArray("xy") << QByteArray("y")
                                                        << 1 << -1 << true << QByteArray("ab\xB0");
}

void TestTextOps::replaceSubtext()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, find);
    QFETCH(QByteArray, replacement);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(bool, caseSensitive);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(::replaceSubtext(view(text), view(find), view(replacement), start, count, caseSensitive)), expected);
}

// The ASCII space and the two-byte full-width space (A1 A1) are removed, each only as a whole
// character. Tabs and line breaks stay.
void TestTextOps::removeAllSpaces_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("ascii spaces, tab kept") << gbk(" 中 文\t") << gbk("中文\t");
    QTest::newRow("full-width space alone gives no text") << gbk("　") << QByteArray();
    QTest::newRow("full-width spaces between characters") << gbk("中　文　") << gbk("中文");
    // 啊 ends in A1 and the next character starts with A1. The walk goes by characters, so those
    // two bytes are never read as one space.
    QTest::newRow("A1 trail byte then A1 lead byte is no space") << gbk("啊“") << gbk("啊“");
    QTest::newRow("line breaks kept") << QByteArray("a b\r\n") << QByteArray("ab\r\n");
    // A lone lead byte at the end is dropped along with the space before it.
    QTest::newRow("lone lead byte at the end dropped") << QByteArray("a \xB0") << QByteArray("a");
    QTest::newRow("no text") << QByteArray() << QByteArray();
}

void TestTextOps::removeAllSpaces()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(::removeAllSpaces(view(text))), expected);
}

// Bytes compare as unsigned values and a prefix sorts first. Only -1, 0 and 1 are expected, and
// swapping the arguments must negate the result.
void TestTextOps::compareTexts_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("no text equals the empty text") << QByteArray() << QByteArray("") << 0;
    QTest::newRow("prefix is smaller") << QByteArray("a") << QByteArray("ab") << -1;
    // The lead byte 0xD6 is above 'A' (0x41). Compared as signed char it would be negative and
    // sort first.
    QTest::newRow("bytes compare unsigned") << gbk("中") << QByteArray("A") << 1;
    QTest::newRow("0x80 above 0x7F") << QByteArray("\x80") << QByteArray("\x7F") << 1;
    QTest::newRow("same characters") << gbk("中国") << gbk("中国") << 0;
    QTest::newRow("differs in a trail byte") << QByteArray("\xD6\xD0\xB9\xFA") << QByteArray("\xD6\xD0\xB9\xFB") << -1;
    QTest::newRow("case matters") << QByteArray("a") << QByteArray("A") << 1;
}

void TestTextOps::compareTexts()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, expected);

    QCOMPARE(::compareTexts(view(a), view(b)), expected);
    QCOMPARE(::compareTexts(view(b), view(a)), -expected);
}

// concatTexts takes any number of parts and must build its result with one allocation, so it has
// to add up the sizes first. Empty parts add nothing.
void TestTextOps::concatTexts()
{
    // Longer than any short-string buffer, so a join that grew the result step by step would
    // allocate more than once.
    const Text piece(100, 'x'); // beyond any small-string buffer, so each join must allocate
    const Text chinese = "中"_gbk;
    const Text none;
    // Read right before the call, so allocations made by QtTest and the setup are not counted.
    const long before = allocationCount;
    const Text joined = ::concatTexts(piece, chinese, none, piece, piece, "a", piece, none, piece);
    QCOMPARE(allocationCount - before, 1L);
    // The expected text is built after the count is checked, so its own allocations do not matter.
    QCOMPARE(bytes(joined), bytes(piece + chinese + piece + piece + "a" + piece + piece));

    // Two empty parts give an empty text.
    QCOMPARE(bytes(::concatTexts(Text(), Text())), QByteArray());
}

// Unlike textMid, a start below 1, down to INT_MIN, counts as 1. A negative count or a start past
// the end gives nothing, and zero bytes are copied like any other byte.
void TestTextOps::bytesMid_data()
{
    QTest::addColumn<QByteArray>("array");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("start 0 counts as 1") << QByteArray("abc") << 0 << 2 << QByteArray("ab");
    QTest::newRow("lowest start counts as 1") << QByteArray("abc") << std::numeric_limits<int>::min() << 1
                                              << QByteArray("a");
    QTest::newRow("count cut at the end") << QByteArray("abc") << 3 << 5 << QByteArray("c");
    QTest::newRow("largest count") << QByteArray("abc") << 2 << std::numeric_limits<int>::max() << QByteArray("bc");
    QTest::newRow("start past the end") << QByteArray("abc") << 4 << 1 << QByteArray();
    QTest::newRow("negative count") << QByteArray("abc") << 2 << -1 << QByteArray();
    QTest::newRow("zero bytes kept") << QByteArray("a\0b", 3) << 1 << 3 << QByteArray("a\0b", 3);
    QTest::newRow("no bytes") << QByteArray() << 1 << 2 << QByteArray();
}

void TestTextOps::bytesMid()
{
    QFETCH(QByteArray, array);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);

    const ByteArray source = byteArray(array);
    // The length reported for the copy must match the number of bytes given.
    QCOMPARE(qsizetype(bytesLength(source)), array.size());
    const ByteArray part = ::bytesMid(source, start, count);
    QCOMPARE(qsizetype(bytesLength(part)), expected.size());
    QCOMPARE(bytes(part), expected);
}

// The text ends at the first zero byte; without one, every byte is kept.
void TestTextOps::bytesToText_data()
{
    QTest::addColumn<QByteArray>("array");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("ends at the first zero byte") << QByteArray("A\0B", 3) << QByteArray("A");
    QTest::newRow("zero byte first") << QByteArray("\0A", 2) << QByteArray();
    QTest::newRow("all bytes without a zero") << gbk("中国") << gbk("中国");
    QTest::newRow("no bytes") << QByteArray() << QByteArray();
}

void TestTextOps::bytesToText()
{
    QFETCH(QByteArray, array);
    QFETCH(QByteArray, expected);

    QCOMPARE(bytes(::bytesToText(byteArray(array))), expected);
}

// element numbers run from 1 and give bytes as unsigned values: 中's bytes D6 and D0 read as 214
// and 208, not as negatives.
void TestTextOps::elementReadsOneBased()
{
    const ByteArray array = textToBytes("中"_gbk);
    QCOMPARE(array.count(), 2);
    QCOMPARE(int(array.element(1)), 0xD6);
    QCOMPARE(int(array.element(2)), 0xD0);
    // An empty text gives an array with no elements.
    QCOMPARE(textToBytes(Text()).count(), 0);
}

// Truncates toward zero. Values outside the qint64 range and every NaN or infinity give qint64's
// lowest value as a marker.
void TestTextOps::realToInteger_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");

    const qint64 invalid = std::numeric_limits<qint64>::min();
    QTest::newRow("positive truncates down") << 2.9 << qint64(2);
    QTest::newRow("negative truncates up") << -2.9 << qint64(-2);
    QTest::newRow("small negative is zero") << -0.5 << qint64(0);
    QTest::newRow("beyond 32 bits") << 4294967301.0 << qint64(4294967301);
    // 2^63 - 1024, the largest double below 2^63, which still fits a qint64.
    QTest::newRow("largest double below 2^63") << 9223372036854774784.0 << qint64(9223372036854774784);
    // 2^63 is one more than qint64's maximum.
    QTest::newRow("2^63 is out of range") << 9223372036854775808.0 << invalid;
    // -9.3e18 is below -2^63 (about -9.223e18).
    QTest::newRow("below -2^63") << -9.3e18 << invalid;
    QTest::newRow("NaN") << std::nan("") << invalid;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << invalid;
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << invalid;
}

void TestTextOps::realToInteger()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);

    QCOMPARE(::realToInteger(value), expected);
}

// Each expected report is the exact text on standard error, with CRLF breaks. The index cases
// carry an error code (4 below 1, 1 past the count) and name ByteArray::element. The allocation
// case has no code; it names the byte count and concatTextList.
void TestTextOps::fatalReports_data()
{
    QTest::addColumn<QString>("fatalCase");
    QTest::addColumn<QString>("expectedReport");

    QTest::newRow("index 0") << "index-below-one"
                             << "运行时出错!\r\n\r\n错误代码：4\r\n\r\n错误信息：数组成员引用下标必须大于等于1\r\n"
                                "\r\n出错位置：ByteArray::element\r\n";
    QTest::newRow("index past the count") << "index-above-count"
                                          << "运行时出错!\r\n\r\n错误代码：1\r\n\r\n错误信息：数组成员引用下标超出定义范围\r\n"
                                          "\r\n出错位置：ByteArray::element\r\n";
#ifndef Q_OS_WIN
    QTest::newRow("result memory not obtained")
        << "allocation"
        << QStringLiteral("运行时出错!\r\n\r\n错误信息：分配 %1 字节内存失败!\r\n\r\n出错位置：concatTextList\r\n")
               .arg(4 * pieceBytes + 1);
#endif
}

void TestTextOps::fatalReports()
{
    QFETCH(QString, fatalCase);
    QFETCH(QString, expectedReport);

    // The child is this same executable with no arguments. main sees the variable and runs only
    // the named case.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(fatalCaseVariable, fatalCase);
    // Under AddressSanitizer a failed allocation must throw, as it does without it.
    const QString sanitizerOptions = environment.value("ASAN_OPTIONS");
    // Appends to any options already set, using ':' as ASan's separator.
    environment.insert("ASAN_OPTIONS", (sanitizerOptions.isEmpty() ? QString() : sanitizerOptions + ':')
                                           + "allocator_may_return_null=1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    // The memory case takes time, so the child gets up to 60 seconds.
    QVERIFY(child.waitForFinished(60000));

    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // The fatal path must end the child with fatalExitCode. Returns from runFatalCase give other
    // codes.
    QCOMPARE(child.exitCode(), fatalExitCode);
    // The report followed by one newline is all the child may write to standard error.
    QCOMPARE(QString::fromUtf8(child.readAllStandardError()), expectedReport + '\n');
}

// The variable is checked before any Qt object exists, so the child runs only its fatal case,
// without the test framework.
int main(int argc, char** argv)
{
    if (const char* fatalCase = std::getenv(fatalCaseVariable))
        return runFatalCase(fatalCase);
    QCoreApplication app(argc, argv);
    TestTextOps test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_text_ops.moc"
