// The pinyin of a text, as the skip entry of the record shows it.
#pragma once

#include <string_view>

#include "text/text_ops.h"

// Every hanzi with a reading becomes its first reading; readings are separated
// by single spaces. Everything else is dropped, or with keepOtherCharacters
// kept in place (ASCII spaces excepted), with a space before a reading that
// follows it. No text when nothing remains.
Text pinyinOfText(std::string_view text, bool keepOtherCharacters = false);
