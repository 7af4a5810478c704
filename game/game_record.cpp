/*
 * Builds the record box's texts and the game-over summary, and keeps the record's first line
 * current. recordAfterCorrect and recordAfterSkip go through rewriteFigure, which reads the old
 * figure with textBetween and swaps it for the new one with replaceMany. Nothing is stored;
 * callers pass in the current record and counts.
 */
#include "game_record.h"

#include "app/record_heading.h"
#include "text/gbk.h"
#include "text/number_text.h"

namespace {
constexpr int summaryPlaces = 3;

// The first line's figure after the first figureMarker, up to the next "个", set
// to figure. The entries hold no figure marker followed by "【", so only the
// first line changes.
Text rewriteFigure(std::string_view record, const Text& figureMarker, const Text& prefix,
                   std::int32_t figure)
{
    // With a first line reading 答对【3】个, old is 对【3】; a figure of 4 makes updated 对【4】. The prefix
    // is added back because old starts just after the marker.
    const Text old = textBetween(record, figureMarker, "个"_gbk);
    const Text updated = concatTexts(prefix, "【"_gbk, intToText(figure), "】"_gbk);
    // A missing marker or "个" leaves old empty, and an empty find leaves the record as it is. A
    // nullopt count replaces every occurrence of old.
    return replaceMany(record, std::nullopt, 0, false, old, updated);
}

Text secondsText(double seconds)
{
    return realToText(roundNumber(seconds, summaryPlaces));
}

} // namespace

Text textBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                 std::int32_t start, bool ignoreCase)
{
    const Text quoteName = "#引号"_gbk;
    // A double quote cannot sit inside a marker literal, so the marker uses the "#引号" name in its
    // place.
    const Text left = replaceSubtext(leftMarker, quoteName, "\"", 1, -1, true);
    const Text right = replaceSubtext(rightMarker, quoteName, "\"", 1, -1, true);
    const int leftAt = findText(text, left, start, ignoreCase);
    if (leftAt == -1)
        return {};
    // The right marker is searched only after the left one ends, so the result never includes the
    // left marker.
    const int from = leftAt + textLength(left);
    const int rightAt = findText(text, right, from, ignoreCase);
    if (rightAt == -1)
        return {};
    return textMid(text, from, rightAt - from);
}

Text replaceMany(std::string_view text, std::optional<std::int32_t> count, std::int32_t start,
                 bool caseSensitive, std::string_view find1, std::string_view replacement1,
                 std::string_view find2, std::string_view replacement2, std::string_view find3,
                 std::string_view replacement3, std::string_view find4, std::string_view replacement4,
                 std::string_view find5, std::string_view replacement5)
{
    if (start == 0)
        start = 1;
    const std::string_view finds[] = {find1, find2, find3, find4, find5};
    const std::string_view replacements[] = {replacement1, replacement2, replacement3, replacement4,
                                             replacement5};
    // No limit unless a count was given, whatever its value.
    const int limit = count.value_or(-1);
    Text result(text);
    // Each pair works on the result of the pairs before it, so a later find can match text that an
    // earlier replacement put in.
    for (int i = 0; i < 5; ++i)
        result = replaceSubtext(result, finds[i], replacements[i], start, limit, caseSensitive);
    return result;
}

Text recordResetText()
{
    return recordHeading() + "\r\n-----------游戏开始-----------"_gbk;
}

Text correctEntry(std::string_view character, double seconds)
{
    // Each entry begins with "\r\n", so appending it starts a new line under the record.
    return concatTexts("\r\n汉字：【"_gbk, character, "】\r\n结果：答对\r\n耗时："_gbk, realToText(seconds),
                       "\r\n------------------------------"_gbk);
}

Text skipEntry(std::string_view character, std::string_view pinyin)
{
    return concatTexts("\r\n汉字：【"_gbk, character, "】\r\n结果：跳过\r\n拼音："_gbk, pinyin,
                       "\r\n------------------------------"_gbk);
}

Text summaryText(std::int32_t correctCount, std::int32_t skippedCount, double totalSeconds)
{
    // 0 / 0 would print the NaN text; a game without answers took 0 s per character.
    const double average = correctCount == 0 ? 0.0 : totalSeconds / static_cast<double>(correctCount);
    // For 3 answered in 10 s, the lines show 总耗时:10s and 平均耗时:3.333s/字.
    return concatTexts("本次游戏结束,你的成绩如下\r\n答对:"_gbk, intToText(correctCount), "个字 | 跳过:"_gbk,
                       intToText(skippedCount), "个字\r\n总耗时:"_gbk, secondsText(totalSeconds),
                       "s\r\n平均耗时:"_gbk, secondsText(average), "s/字"_gbk);
}

Text recordAfterCorrect(std::string_view record, std::int32_t correctCount)
{
    // The marker and prefix are split so that the search finds the figure and the rewrite keeps
    // the label's second character.
    return rewriteFigure(record, "答"_gbk, "对"_gbk, correctCount);
}

Text recordAfterSkip(std::string_view record, std::int32_t skippedCount)
{
    return rewriteFigure(record, "跳"_gbk, "过"_gbk, skippedCount);
}
