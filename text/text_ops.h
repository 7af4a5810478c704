// Texts and byte arrays, and the double-byte-aware operations on them.
//
// Every operation treats "no text", the empty string, as "". Positions and
// counts are in bytes, positions 1-based. Results are values owned by the caller.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

// A byte array: any bytes, zero bytes included, with 1-based checked access.
class ByteArray {
public:
    ByteArray() = default;
    explicit ByteArray(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    int count() const { return static_cast<int>(bytes_.size()); }
    // Element i, 1-based. Below 1 or above count() ends the program through the
    // fatal error report (codes 4 and 1).
    unsigned char element(int index) const;
    const std::vector<unsigned char>& bytes() const { return bytes_; }

    friend bool operator==(const ByteArray&, const ByteArray&) = default;

private:
    std::vector<unsigned char> bytes_;
};

int textLength(std::string_view text);
Text textLeft(std::string_view text, int count);
Text textRight(std::string_view text, int count);
Text textMid(std::string_view text, int start, int count);
Text charFromCode(int code);

// Character-aware: matches only where a character begins.
int findText(std::string_view text, std::string_view find, int start = 1, bool ignoreCase = false);
Text removeAllSpaces(std::string_view text);
// count < 0 means no limit.
Text replaceSubtext(std::string_view text, std::string_view find, std::string_view replacement = {},
                    int start = 1, int count = -1, bool caseSensitive = false);

ByteArray textToBytes(std::string_view text);
int bytesLength(const ByteArray& bytes);
ByteArray bytesMid(const ByteArray& bytes, int start, int count);
Text bytesToText(const ByteArray& bytes);

Text copyText(std::string_view text);
Text concatTextList(std::initializer_list<std::string_view> pieces);
// Joins any number of pieces with one allocation.
template <class... Pieces>
Text concatTexts(const Pieces&... pieces)
{
    return concatTextList({std::string_view(pieces)...});
}
int compareTexts(std::string_view a, std::string_view b);

// Truncates toward zero; NaN, infinities and out-of-range values give INT64_MIN.
std::int64_t realToInteger(double value);
