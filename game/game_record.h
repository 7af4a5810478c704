// The texts of the game record box and of the summary drawn at game over, and
// the text routines that keep the record's first line current. They take values
// and give texts; the caller reads and writes the controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text_ops.h"

// The part of text after the first leftMarker (searched from start) up to the
// next rightMarker; empty when either is missing. "#引号" in a marker stands for
// a double quote.
Text textBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                 std::int32_t start = 0, bool ignoreCase = false);

// Applies the pairs find -> replacement in turn from start (0 counts as 1); an
// omitted count replaces every occurrence. Empty finds leave the text as it is.
Text replaceMany(std::string_view text, std::optional<std::int32_t> count, std::int32_t start,
                 bool caseSensitive, std::string_view find1, std::string_view replacement1,
                 std::string_view find2 = {}, std::string_view replacement2 = {},
                 std::string_view find3 = {}, std::string_view replacement3 = {},
                 std::string_view find4 = {}, std::string_view replacement4 = {},
                 std::string_view find5 = {}, std::string_view replacement5 = {});

// The whole record at the start of a game: the first line and the start line.
Text recordResetText();
// Appended after a correct answer; seconds as they are, unrounded.
Text correctEntry(std::string_view character, double seconds);
// Appended after a skip.
Text skipEntry(std::string_view character, std::string_view pinyin);
// The four lines drawn at game over; an average of 0 when nothing was answered.
Text summaryText(std::int32_t correctCount, std::int32_t skippedCount, double totalSeconds);

// The record with its first line's answered figure set to correctCount, the
// count after this answer.
Text recordAfterCorrect(std::string_view record, std::int32_t correctCount);
// The record with its first line's skip figure set to skippedCount, the count
// after this skip.
Text recordAfterSkip(std::string_view record, std::int32_t skippedCount);
