// textBetween and replaceMany, and the record's first line kept current by them.
#include <optional>

#include "fuzz_support.h"
#include "game/game_record.h"
#include "text/gbk.h"
#include "text/number_text.h"

namespace {

void checkTextBetween(FuzzedDataProvider& input)
{
    const int start = fuzz::position(input);
    const bool ignoreCase = input.ConsumeBool();
    const std::string left = fuzz::text(input, 6);
    const std::string right = fuzz::text(input, 6);
    const std::string text = fuzz::remainingText(input);

    const Text between = textBetween(text, left, right, start, ignoreCase);
    const Text quote = "#引号"_gbk;
    // A marker is its text with every #引号 turned into a double quote, case-sensitively, from
    // position 1 with no limit.
    const Text leftMarker = replaceSubtext(left, quote, "\"", 1, -1, true);
    const Text rightMarker = replaceSubtext(right, quote, "\"", 1, -1, true);
    const int leftAt = findText(text, leftMarker, start, ignoreCase);
    if (leftAt == -1) {
        FUZZ_CHECK(between.empty());
        return;
    }
    // 1-based position just past the left marker; e.g. a 2-byte marker at 5 gives 7.
    const int from = leftAt + static_cast<int>(leftMarker.size());
    const int rightAt = findText(text, rightMarker, from, ignoreCase);
    // A right marker found right at from, or not at all (-1), leaves nothing between.
    if (rightAt <= from) {
        FUZZ_CHECK(between.empty());
        return;
    }
    // The left marker, the result and the right marker follow one another in the text.
    FUZZ_CHECK(between == text.substr(static_cast<std::size_t>(from) - 1,
                                      static_cast<std::size_t>(rightAt - from)));
    FUZZ_CHECK(fuzz::sameBytes(text.substr(static_cast<std::size_t>(leftAt) - 1, leftMarker.size()), leftMarker,
                               ignoreCase));
    FUZZ_CHECK(fuzz::sameBytes(text.substr(static_cast<std::size_t>(rightAt) - 1, rightMarker.size()),
                               rightMarker, ignoreCase));
}

void checkReplaceMany(FuzzedDataProvider& input)
{
    const std::optional<int> count = input.ConsumeBool() ? std::nullopt : std::optional(fuzz::position(input));
    const int start = fuzz::position(input);
    const bool caseSensitive = input.ConsumeBool();
    const std::string find1 = fuzz::text(input, 4);
    const std::string replacement1 = fuzz::text(input, 4);
    const std::string find2 = fuzz::text(input, 4);
    const std::string replacement2 = fuzz::text(input, 4);
    const std::string text = fuzz::remainingText(input);

    const Text replaced = replaceMany(text, count, start, caseSensitive, find1, replacement1, find2, replacement2);
    // replaceMany treats start 0 as 1; every other start, negatives included, passes through
    // unchanged.
    const int from = start == 0 ? 1 : start;
    // No count becomes -1, which never counts down to 0 and so sets no limit.
    const int limit = count.value_or(-1);
    const Text first = replaceSubtext(text, find1, replacement1, from, limit, caseSensitive);
    // The second pair runs on the output of the first, so text brought in by replacement1 can
    // itself be matched by find2.
    FUZZ_CHECK(replaced == replaceSubtext(first, find2, replacement2, from, limit, caseSensitive));
}

// A game's record: the reset text and entries for falling characters (two bytes
// of 0xB0..0xDA), then the first line rewritten for a count. Only the figure
// changes, and every entry stays four lines.
void checkRecord(FuzzedDataProvider& input)
{
    const int correctCount = input.ConsumeIntegralInRange(0, 100000);
    Text record = recordResetText();
    int entries = 0;
    // An entry takes at least three bytes: two character bytes and the choice.
    while (input.remaining_bytes() >= 3) {
        Text character(2, '\0');
        for (char& byte : character)
            byte = static_cast<char>(0xB0 + input.ConsumeIntegralInRange(0, 0xDA - 0xB0));
        // Seconds come in thousandths, up to about 4294967.295.
        record += input.ConsumeBool() ? correctEntry(character, input.ConsumeIntegral<std::uint32_t>() / 1000.0)
                                      : skipEntry(character, "pin yin");
        ++entries;
    }
    const Text rewritten = recordAfterCorrect(record, correctCount);
    const Text firstLine = "游戏记录：答对【"_gbk + intToText(correctCount) + "】个字，跳过【0】个字"_gbk;
    // The check expects everything from the first \r\n on to come through unchanged.
    const std::size_t lineEnd = record.find("\r\n");
    FUZZ_CHECK(rewritten == firstLine + record.substr(lineEnd));
    std::size_t lineBreaks = 0;
    // Resuming the search at at + 2 counts each \r\n once.
    for (std::size_t at = rewritten.find("\r\n"); at != std::string::npos; at = rewritten.find("\r\n", at + 2))
        ++lineBreaks;
    // One break after the first line and four per entry, e.g. 3 entries give 13.
    FUZZ_CHECK(lineBreaks == 1 + 4 * static_cast<std::size_t>(entries));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // The first byte picks one of three checks, and that check uses the rest of the input.
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        checkTextBetween(input);
        break;
    case 1:
        checkReplaceMany(input);
        break;
    default:
        checkRecord(input);
        break;
    }
    return 0;
}
