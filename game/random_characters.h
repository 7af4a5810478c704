// Random GB2312 characters from the processor's time-stamp counter.
#pragma once

#include <cstdint>

#include "text/text_ops.h"

// low + v mod (high - low + 1) in 32-bit arithmetic, v in 0..32767 from the
// time-stamp counter; a high of 0 stands for 2147483647, and a high one below low
// gives low. Keeps no state: each call reads the counter afresh.
std::int32_t randomBetween(std::int32_t low = 0, std::int32_t high = 0);

// count random characters, both bytes in 0xB0..0xDA, joined; with pinyinFlag
// their first pinyin readings joined instead. Empty when count <= 0.
Text makeRandomCharacters(std::int32_t count, bool pinyinFlag = false);
