// Random GB2312 characters from the processor's time-stamp counter.
#pragma once

#include <cstdint>

#include "text/text_ops.h"

// count random characters, both bytes in 0xB0..0xDA, joined; with pinyinFlag
// their first pinyin readings joined instead. Empty when count <= 0.
Text makeRandomCharacters(std::int32_t count, bool pinyinFlag = false);
