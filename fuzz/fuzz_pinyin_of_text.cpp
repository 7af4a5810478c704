// pinyinOfText: with the flag off, only readings separated by single spaces;
// with it on, every unit in place and a separator wherever one is due. The
// placeholder of the construction never shows.
#include <algorithm>

#include "fuzz_support.h"
#include "game/text_pinyin.h"
#include "text/char_pinyin.h"

namespace {

// The result built from the units of the text, without any placeholder.
std::string modelPinyin(std::string_view text, bool keep)
{
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x81) {
            const std::string_view character = text.substr(i, 2);
            const Text reading = charPinyin(character, 1);
            if (!reading.empty())
                result += reading + " ";
            else if (keep && character.size() == 2)
                result += character;
            i += 2;
            continue;
        }
        const std::size_t step = byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        if (keep) {
            if (byte != ' ')
                result += text.substr(i, step);
            if (!charPinyin(text.substr(i + 1, 2), 1).empty())
                result += ' ';
        }
        i += step;
    }
    if (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

bool isReadingList(std::string_view pinyin)
{
    if (pinyin.empty())
        return true;
    if (pinyin.front() == ' ' || pinyin.back() == ' ' || pinyin.find("  ") != std::string_view::npos)
        return false;
    return std::all_of(pinyin.begin(), pinyin.end(), [](char c) { return c == ' ' || (c >= 'a' && c <= 'z'); });
}

// Whether the character stands in the text where a unit begins; 0x80 is a
// one-byte unit here, as in the routine.
bool hasCharacter(std::string_view text, std::string_view character)
{
    for (std::size_t i = 0; i < text.size(); i += static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1)
        if (text.compare(i, character.size(), character) == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool keep = input.ConsumeBool();
    const std::string text = fuzz::remainingText(input);

    const Text pinyin = pinyinOfText(text, keep);
    FUZZ_CHECK(pinyin == modelPinyin(text, keep));
    if (!keep)
        FUZZ_CHECK(isReadingList(pinyin));
    // The placeholder "空" has a reading itself, so it never stands in a result
    // as a character; its bytes may still meet across two kept characters.
    FUZZ_CHECK(!hasCharacter(pinyin, "\xBF\xD5"));
    return 0;
}
