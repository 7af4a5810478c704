// Conversion between UTF-8 and GBK through the C library's iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text_ops.h"

// Nullopt when the UTF-8 holds a character that GBK cannot encode, or is malformed.
std::optional<Text> tryGbkFromUtf8(std::string_view utf8);
// For the program's own literals, which are always encodable.
Text gbkFromUtf8(std::string_view utf8);
// Undecodable bytes (a lone lead byte, say) become U+FFFD.
std::string utf8FromGbk(std::string_view gbk);

// "打字游戏"_gbk: a literal written in UTF-8, as a GBK text.
inline Text operator""_gbk(const char* utf8, std::size_t size)
{
    return gbkFromUtf8(std::string_view(utf8, size));
}
