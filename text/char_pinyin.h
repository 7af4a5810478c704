// The toneless pinyin of one GB2312 hanzi.
#pragma once

#include <string_view>

#include "text/text_ops.h"

// Only the first two bytes of the text count. readingNumber 1 is the everyday
// reading; 0 or below also mean the first. No text when the character is not a
// GB2312 hanzi with a reading, or has no such reading.
Text charPinyin(std::string_view text, int readingNumber = 1);
