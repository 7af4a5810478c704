#include "random_characters.h"

#include <limits>

#include "platform/random.h"
#include "platform/timestamp_counter.h"
#include "text/char_pinyin.h"

namespace {
constexpr std::int32_t widestHigh = 2147483647;
// 256 - r for r in 38..80 gives the bytes 0xDA..0xB0.
constexpr std::int32_t byteRandomLow = 38;
constexpr std::int32_t byteRandomHigh = 80;

Text randomByte()
{
    const std::int32_t r = randomBetween(byteRandomLow, byteRandomHigh);
    return charFromCode(static_cast<int>(realToInteger(-static_cast<double>(r))));
}

Text randomCharacter()
{
    const Text lead = randomByte();
    const Text trail = randomByte();
    return concatTexts(lead, trail);
}
}

std::int32_t randomBetween(std::int32_t low, std::int32_t high)
{
    // The generator's step applied to the counter reading instead of a stored state.
    const std::uint32_t v = generatorOutput(nextGeneratorState(readTimestampCounter()));
    if (high == 0)
        high = widestHigh;
    const std::uint32_t span = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low) + 1u;
    if (span == 0) {
        // The whole 32-bit range: 2^32 values wrapped to 0, v is its own remainder.
        if (low == std::numeric_limits<std::int32_t>::min())
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + v);
        // A high one below low, an empty range: the remainder would divide by zero.
        return low;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + v % span);
}

Text makeRandomCharacters(std::int32_t count, bool pinyinFlag)
{
    Text result;
    for (std::int32_t i = 0; i < count; ++i) {
        const Text character = randomCharacter();
        result += pinyinFlag ? charPinyin(character, 1) : character;
    }
    return result;
}
