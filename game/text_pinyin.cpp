#include "game/text_pinyin.h"

#include "text/char_pinyin.h"

namespace {

constexpr unsigned char carriageReturn = 0x0D;
constexpr unsigned char lineFeed = 0x0A;
// 0x80 is a one-byte unit here, unlike in the text operations.
constexpr unsigned char firstLeadByte = 0x81;

bool hasReading(std::string_view pinyin)
{
    return !removeAllSpaces(pinyin).empty();
}

} // namespace

Text pinyinOfText(std::string_view text, bool keepOtherCharacters)
{
    // Separators go in as they are due, and the input's spaces are left out as
    // their units are met. Removing spaces afterwards with the text operations
    // would read a kept 0x80 byte as the lead byte of the byte after it.
    Text result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= firstLeadByte) {
            const std::string_view character = text.substr(i, 2);
            const Text pinyin = charPinyin(character, 1);
            if (hasReading(pinyin)) {
                result += pinyin;
                result += ' ';
            } else if (keepOtherCharacters && character.size() == 2) {
                result += character; // a lone lead byte at the end is dropped
            }
            i += 2;
            continue;
        }
        const bool lineBreak = byte == carriageReturn && i + 1 < text.size() && text[i + 1] == lineFeed;
        const std::size_t step = lineBreak ? 2 : 1;
        if (keepOtherCharacters) {
            const std::string_view unit = text.substr(i, step);
            if (unit != " ")
                result += unit;
            // A character with a reading right after its first byte is set apart.
            if (hasReading(charPinyin(text.substr(i + 1, 2), 1)))
                result += ' ';
        }
        i += step;
    }
    if (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}
