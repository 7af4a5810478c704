/*
 * Implements the game's text and byte array operations on GBK text, with 1-based positions. Every
 * result that owns storage comes from newText or bytesOf, which reserve the final size up front
 * and turn an allocation failure into a fatal report naming the calling operation. buildText runs
 * a walker twice, first to measure and then to fill. The scans step over two-byte characters, so a
 * match is tried only at character starts counted from the start position.
 */
#include "text/text_ops.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/fatal_error.h"
#include "text/gbk.h"

namespace {

// Any byte from here up is taken as the first of a two-byte character by the scans below.
constexpr unsigned char firstLeadByte = 0x80;
constexpr unsigned char fullWidthSpaceByte = 0xA1; // the full-width space is this byte twice

bool isLeadByte(char byte)
{
    return static_cast<unsigned char>(byte) >= firstLeadByte;
}

// Only ASCII letters fold; every other byte, trail bytes included, compares as it is.
char foldCase(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

bool sameBytes(std::string_view a, std::string_view b, bool ignoreCase)
{
    if (!ignoreCase)
        return a == b;
    // With both ranges given, texts of different lengths compare unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return foldCase(x) == foldCase(y); });
}

[[noreturn]] void reportAllocationFailure(std::size_t bytes, const char* caller)
{
    Text message = "分配 %d 字节内存失败!"_gbk;
    // The placeholder becomes the byte count; for example, 100 bytes fills in "100".
    message.replace(message.find("%d"), 2, std::to_string(bytes));
    reportFatalError(std::nullopt, message, caller);
}

// Every result's storage is obtained here, at its final size, so that running
// out of memory ends in the fatal error report rather than an exception.
// The caller is the operation whose result it is, named in the report.
Text newText(std::size_t length, const char* caller = __builtin_FUNCTION())
{
    Text text;
    try {
        text.reserve(length);
    } catch (const std::bad_alloc&) {
        reportAllocationFailure(length + 1, caller); // the ending zero is stored too
    }
    return text;
}

Text textOf(std::string_view bytes, const char* caller = __builtin_FUNCTION())
{
    Text text = newText(bytes.size(), caller);
    // The append fits the reserved capacity, so it does not allocate again.
    text.append(bytes);
    return text;
}

ByteArray bytesOf(const unsigned char* first, std::size_t count,
                  const char* caller = __builtin_FUNCTION())
{
    std::vector<unsigned char> bytes;
    try {
        bytes.reserve(count);
    } catch (const std::bad_alloc&) {
        // No extra byte here: a byte array stores no ending zero.
        reportAllocationFailure(count, caller);
    }
    bytes.assign(first, first + count);
    return ByteArray(std::move(bytes));
}

// Runs `walk` twice: once to measure what it emits, then to fill one
// allocation of that size.
template <class Walk>
Text buildText(Walk walk, const char* caller = __builtin_FUNCTION())
{
    std::size_t length = 0;
    // The walk must emit the same pieces on both runs, or the reserved size would not match.
    walk([&length](std::string_view piece) { length += piece.size(); });
    Text text = newText(length, caller);
    walk([&text](std::string_view piece) { text.append(piece); });
    return text;
}

// 1-based start position as an offset; positions below 1 mean the beginning.
std::size_t startOffset(int start)
{
    // For example, start 5 gives offset 4, and starts 1, 0 and -3 all give 0.
    return start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
}

} // namespace

unsigned char ByteArray::element(int index) const
{
    // The lower bound is checked first, with error code 4; an index past the end gives code 1.
    if (index < 1)
        reportFatalError(4, "数组成员引用下标必须大于等于1"_gbk, "ByteArray::element");
    if (index > count())
        reportFatalError(1, "数组成员引用下标超出定义范围"_gbk, "ByteArray::element");
    return bytes_[static_cast<std::size_t>(index) - 1];
}

int textLength(std::string_view text)
{
    // A count of bytes, so each two-byte character counts as 2.
    return static_cast<int>(text.size());
}

Text textLeft(std::string_view text, int count)
{
    if (count <= 0)
        return {};
    // substr clamps an oversized count, so "abc" with count 5 gives "abc".
    return textOf(text.substr(0, static_cast<std::size_t>(count)));
}

Text textRight(std::string_view text, int count)
{
    if (count <= 0)
        return {};
    // For example, "abcd" with count 2 takes offset 2 and gives "cd"; count 10 gives the whole
    // text.
    const std::size_t taken = std::min(static_cast<std::size_t>(count), text.size());
    return textOf(text.substr(text.size() - taken));
}

Text textMid(std::string_view text, int start, int count)
{
    // Unlike bytesMid, a start below 1 is not moved to the beginning.
    if (start < 1 || static_cast<std::size_t>(start) > text.size() || count <= 0)
        return {};
    return textOf(text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count)));
}

Text charFromCode(int code)
{
    // Only the low 8 bits count: 0x141 gives "A", and 256 gives byte 0, which yields no text
    // because Text holds no zero bytes.
    const char byte = static_cast<char>(static_cast<unsigned int>(code) & 0xFFu);
    if (byte == 0)
        return {};
    return textOf(std::string_view(&byte, 1));
}

int findText(std::string_view text, std::string_view find, int start, bool ignoreCase)
{
    const std::size_t length = text.size();
    // A start past the end is clamped to the end.
    std::size_t at = std::min(startOffset(start), length);
    if (find.empty())
        return at < length ? 1 : -1;
    while (length - at >= find.size()) {
        if (sameBytes(text.substr(at, find.size()), find, ignoreCase))
            return static_cast<int>(at) + 1;
        if (isLeadByte(text[at])) {
            if (at + 1 == length)
                return -1;
            // The trail byte is skipped, so no match starts in the middle of a character.
            at += 2;
        } else {
            at += 1;
        }
    }
    return -1;
}

Text removeAllSpaces(std::string_view text)
{
    return buildText([text](auto emit) {
        std::size_t at = 0;
        while (at < text.size()) {
            if (!isLeadByte(text[at])) {
                if (text[at] != ' ')
                    emit(text.substr(at, 1));
                at += 1;
                continue;
            }
            if (at + 1 == text.size())
                break; // a lone lead byte at the end is dropped
            const std::string_view character = text.substr(at, 2);
            // The full-width space is removed along with the ASCII space.
            const bool fullWidthSpace = static_cast<unsigned char>(character[0]) == fullWidthSpaceByte
                && static_cast<unsigned char>(character[1]) == fullWidthSpaceByte;
            if (!fullWidthSpace)
                emit(character);
            at += 2;
        }
    });
}

Text replaceSubtext(std::string_view text, std::string_view find, std::string_view replacement, int start,
                    int count, bool caseSensitive)
{
    const std::size_t offset = startOffset(start);
    // With nothing to replace, a copy is still returned, made through newText.
    if (text.empty() || find.empty() || offset >= text.size() || count == 0)
        return copyText(text);
    return buildText([=](auto emit) {
        // Text before the start position is copied unchanged.
        emit(text.substr(0, offset));
        std::size_t at = offset;
        int left = count; // negative: no limit
        while (text.size() - at >= find.size()) {
            if (sameBytes(text.substr(at, find.size()), find, !caseSensitive)) {
                emit(replacement);
                at += find.size();
                // A positive count stops after that many replacements; a negative one never
                // reaches zero. For example, "aXbX" with "X" to "yy", start 1 and count 1 gives
                // "ayybX".
                if (left > 0 && --left == 0)
                    break;
            } else if (!isLeadByte(text[at])) {
                emit(text.substr(at, 1));
                at += 1;
            } else if (at + 1 == text.size()) {
                at += 1; // a lone lead byte at the end is dropped
            } else {
                emit(text.substr(at, 2));
                at += 2;
            }
        }
        // Copies the rest after a stop, including a tail too short to match.
        emit(text.substr(at));
    });
}

ByteArray textToBytes(std::string_view text)
{
    return bytesOf(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

int bytesLength(const ByteArray& bytes)
{
    return bytes.count();
}

ByteArray bytesMid(const ByteArray& bytes, int start, int count)
{
    const std::int64_t total = bytes.count();
    // Computed in 64 bits so that subtracting 1 from the lowest int cannot overflow. For example,
    // with 5 bytes, start 0 gives offset 0, and start 9 gives offset 5 and then an empty result.
    const std::int64_t offset = std::clamp<std::int64_t>(std::int64_t{start} - 1, 0, total);
    const std::int64_t taken = std::min<std::int64_t>(std::max(count, 0), total - offset);
    if (taken == 0)
        return {};
    return bytesOf(bytes.bytes().data() + offset, static_cast<std::size_t>(taken));
}

Text bytesToText(const ByteArray& bytes)
{
    const std::vector<unsigned char>& all = bytes.bytes();
    // Text stops at the first zero byte; without one, every byte is taken.
    const auto end = std::find(all.begin(), all.end(), 0);
    return textOf(std::string_view(reinterpret_cast<const char*>(all.data()),
                                   static_cast<std::size_t>(end - all.begin())));
}

Text copyText(std::string_view text)
{
    return textOf(text);
}

Text concatTextList(std::initializer_list<std::string_view> pieces)
{
    std::size_t length = 0;
    for (std::string_view piece : pieces)
        length += piece.size();
    // The default caller argument names concatTextList in an allocation report.
    Text text = newText(length);
    for (std::string_view piece : pieces)
        text.append(piece);
    return text;
}

int compareTexts(std::string_view a, std::string_view b)
{
    // char_traits<char> compares bytes as unsigned, and a prefix orders first,
    // as comparing through the ending zero would.
    const int order = a.compare(b);
    // For example, "ab" against "abc" gives -1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::int64_t realToInteger(double value)
{
    // 2^63 is exact as a double and is the first value past the int64 range, which is why the
    // upper bound is exclusive.
    constexpr double limit = 9223372036854775808.0; // 2^63
    // NaN fails both comparisons and also gives the lowest value; values in range are truncated
    // toward zero, so -2.7 gives -2.
    if (!(value >= -limit && value < limit))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}
