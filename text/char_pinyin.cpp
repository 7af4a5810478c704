/*
 * Looks up the toneless pinyin of a two-byte GB2312 character. The lead and trail bytes index
 * pinyinCodes; a polyphone entry points to a row of polyphoneReadings, where the reading number
 * picks the slot. The resulting reading code is spelled by joining the syllable parts named by its
 * low and high bytes.
 */
#include "text/char_pinyin.h"

#include "text/pinyin_tables.h"

namespace {

constexpr unsigned char firstLead = 0xB0;
constexpr unsigned char lastLead = 0xF7;
constexpr unsigned char firstTrail = 0xA1;
constexpr unsigned char lastTrail = 0xFE;
// 94 trail bytes per lead byte, so each lead row fills 94 consecutive entries of pinyinCodes.
constexpr int trailsPerLead = lastTrail - firstTrail + 1;

std::string_view syllablePart(unsigned key)
{
    // A key outside the table spells as nothing rather than reading past the end.
    return key < syllableParts.size() ? syllableParts[key] : std::string_view();
}

} // namespace

Text charPinyin(std::string_view text, int readingNumber)
{
    if (text.size() < 2)
        return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    const auto trail = static_cast<unsigned char>(text[1]);
    if (lead < firstLead || lead > lastLead || trail < firstTrail || trail > lastTrail)
        return {};
    // Compared before subtracting, so that INT_MIN cannot overflow.
    const int slot = readingNumber > 1 ? readingNumber - 1 : 0;
    // The cell index runs row by row, for example lead 0xB1 with trail 0xA2 gives 1 * 94 + 1 = 95.
    const std::uint16_t entry = pinyinCodes[(lead - firstLead) * trailsPerLead + (trail - firstTrail)];
    if (entry == 0)
        return {};
    std::uint16_t code;
    if (entry & polyphoneBit) {
        // Polyphone rows hold three slots, so reading numbers 1..3 are the only ones that can
        // succeed.
        if (slot >= 3)
            return {};
        code = polyphoneReadings[entry & ~polyphoneBit][slot];
    } else {
        // A character with one reading answers only reading number 1 (or below).
        if (slot != 0)
            return {};
        code = entry;
    }
    if (code == 0)
        return {};
    Text pinyin(syllablePart(code & 0xFF));
    pinyin += syllablePart(code >> 8);
    return pinyin;
}
