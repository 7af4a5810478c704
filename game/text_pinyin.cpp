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
    const Text separator = " ";
    const ByteArray bytes = textToBytes(text);
    const int count = bytesLength(bytes);
    Text result;
    int i = 1;
    while (i <= count) {
        int step;
        if (bytes.element(i) >= firstLeadByte) {
            step = 2;
            const Text character = bytesToText(bytesMid(bytes, i, 2));
            const Text pinyin = charPinyin(character, 1);
            if (hasReading(pinyin))
                result = concatTexts(result, pinyin, separator);
            else if (keepOtherCharacters && textLength(character) == 2)
                result = concatTexts(result, character); // a lone lead byte at the end is dropped
        } else {
            const bool lineBreak =
                bytes.element(i) == carriageReturn && i < count && bytes.element(i + 1) == lineFeed;
            step = lineBreak ? 2 : 1;
            if (keepOtherCharacters) {
                const Text unit = bytesToText(bytesMid(bytes, i, step));
                // A character with a reading right after its first byte is set apart.
                const Text next = charPinyin(bytesToText(bytesMid(bytes, i + 1, 2)), 1);
                if (compareTexts(unit, " ") != 0)
                    result = concatTexts(result, unit);
                if (hasReading(next))
                    result = concatTexts(result, separator);
            }
        }
        i += step;
    }
    if (compareTexts(textRight(result, 1), " ") == 0)
        result = textLeft(result, textLength(result) - 1);
    return copyText(result);
}
