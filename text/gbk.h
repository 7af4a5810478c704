// Conversion between UTF-8 and GBK through the system's own converter: the C
// library's iconv (gbk_iconv.cpp), or code page 936 on Windows (gbk_windows.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

// Nullopt when the UTF-8 holds a character that GBK cannot encode, or is malformed.
std::optional<Text> tryGbkFromUtf8(std::string_view utf8);
// For the program's own literals, which are always encodable; a fatal error otherwise.
Text gbkFromUtf8(std::string_view utf8);
// Undecodable bytes (a lone lead byte, say) become U+FFFD.
std::string utf8FromGbk(std::string_view gbk);
// GBK bytes of one Unicode character: 1 or 2, or -1 when GBK has no code for it.
int gbkCharacterLength(char32_t codePoint);

namespace gbk_detail {

// A string literal as a template argument, so that each literal is encoded once.
template <std::size_t N>
struct Utf8Literal {
    char bytes[N];
    constexpr Utf8Literal(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = text[i];
    }
    constexpr std::string_view view() const { return std::string_view(bytes, N - 1); }
};

} // namespace gbk_detail

// "打字游戏"_gbk: a literal written in UTF-8, as a GBK text, encoded the first
// time it is used and then kept.
template <gbk_detail::Utf8Literal literal>
const Text& operator""_gbk()
{
    static const Text encoded = gbkFromUtf8(literal.view());
    return encoded;
}
