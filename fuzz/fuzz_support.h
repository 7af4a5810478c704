// What every fuzz target shares: taking texts and positions from the input,
// the character walk the text routines follow, and the check that stops on a
// broken property so that libFuzzer keeps the input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition) \
    ((condition) ? void() : fuzz::failed(#condition, __FILE__, __LINE__))

namespace fuzz {

[[noreturn]] inline void failed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    std::abort();
}

// A text as the routines take it: GBK bytes without zero bytes.
inline std::string text(FuzzedDataProvider& input, std::size_t maxLength)
{
    std::string bytes = input.ConsumeRandomLengthString(maxLength);
    std::erase(bytes, '\0');
    return bytes;
}

inline std::string remainingText(FuzzedDataProvider& input)
{
    std::string bytes = input.ConsumeRemainingBytesAsString();
    std::erase(bytes, '\0');
    return bytes;
}

// A 1-based position or a count: mostly near the texts, sometimes the extremes.
inline int position(FuzzedDataProvider& input)
{
    switch (const int pick = input.ConsumeIntegralInRange(0, 63)) {
    case 0:
        return INT_MIN;
    case 1:
        return INT_MAX;
    default:
        return pick - 8;
    }
}

inline bool isLeadByte(char byte)
{
    return static_cast<unsigned char>(byte) >= 0x80;
}

// Where characters begin on a walk from offset `from`: a byte of 0x80 or above
// takes the byte after it along. A lead byte with nothing after it is the last
// start, and loneLead tells of it.
struct CharacterWalk {
    std::vector<std::size_t> starts;
    bool loneLead = false;
};

inline CharacterWalk walkCharacters(std::string_view text, std::size_t from)
{
    CharacterWalk walk;
    std::size_t at = from;
    while (at < text.size()) {
        walk.starts.push_back(at);
        if (!isLeadByte(text[at])) {
            at += 1;
        } else if (at + 1 == text.size()) {
            walk.loneLead = true;
            break;
        } else {
            at += 2;
        }
    }
    return walk;
}

inline bool sameBytes(std::string_view a, std::string_view b, bool ignoreCase)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (ignoreCase) {
            x = x >= 'A' && x <= 'Z' ? static_cast<char>(x + 32) : x;
            y = y >= 'A' && y <= 'Z' ? static_cast<char>(y + 32) : y;
        }
        if (x != y)
            return false;
    }
    return true;
}

} // namespace fuzz
