/*
 * Builds random two-byte characters, drawing each byte separately from the time-stamp counter, and
 * joins count of them or their first pinyin readings.
 */
#include "random_characters.h"

#include "platform/random.h"
#include "text/char_pinyin.h"

namespace {
// 256 - r for r in 38..80 gives the bytes 0xDA..0xB0.
constexpr std::int32_t byteRandomLow = 38;
constexpr std::int32_t byteRandomHigh = 80;

Text randomByte()
{
    const std::int32_t r = randomBetween(byteRandomLow, byteRandomHigh);
    return charFromCode(256 - r);
}

Text randomCharacter()
{
    // The two bytes come from separate calls, so each uses its own counter reading.
    const Text lead = randomByte();
    const Text trail = randomByte();
    return concatTexts(lead, trail);
}
} // namespace

Text makeRandomCharacters(std::int32_t count, bool pinyinFlag)
{
    Text result;
    for (std::int32_t i = 0; i < count; ++i) {
        const Text character = randomCharacter();
        result += pinyinFlag ? charPinyin(character, 1) : character;
    }
    return result;
}
