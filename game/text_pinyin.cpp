#include "game/text_pinyin.h"

#include "text/char_pinyin.h"
#include "text/gbk.h"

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
    // Stands for a separator while the result is built, so that the spaces of
    // the input can be removed without touching the separators.
    const Text placeholder = "空"_gbk;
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
                result = concatTexts(result, pinyin, placeholder);
            else if (keepOtherCharacters)
                result = concatTexts(result, character);
        } else {
            const bool lineBreak =
                bytes.element(i) == carriageReturn && i < count && bytes.element(i + 1) == lineFeed;
            step = lineBreak ? 2 : 1;
            if (keepOtherCharacters) {
                const Text unit = bytesToText(bytesMid(bytes, i, step));
                // A character with a reading right after its first byte is set apart.
                const Text next = charPinyin(bytesToText(bytesMid(bytes, i + 1, 2)), 1);
                result = hasReading(next) ? concatTexts(result, unit, placeholder) : concatTexts(result, unit);
            }
        }
        i += step;
    }
    result = replaceSubtext(result, " ", "", 1, -1, true);
    result = replaceSubtext(result, placeholder, " ", 1, -1, true);
    if (compareTexts(textRight(result, 1), " ") == 0)
        result = textLeft(result, textLength(result) - 1);
    return result;
}
