/*
 * Holds the conversion helpers built on tryGbkFromUtf8. gbkFromUtf8 turns a refused literal into a
 * fatal error. gbkCharacterLength measures one code point by building its UTF-8 bytes and
 * converting them.
 */
#include "gbk.h"

#include "platform/fatal_error.h"

Text gbkFromUtf8(std::string_view utf8)
{
    std::optional<Text> gbk = tryGbkFromUtf8(utf8);
    if (!gbk)
        reportFatalError(std::nullopt, "a literal that GBK cannot encode", "gbkFromUtf8");
    return *gbk;
}

int gbkCharacterLength(char32_t codePoint)
{
    // ASCII is one GBK byte and needs no conversion.
    if (codePoint < 0x80)
        return 1;
    // UTF-8 of one code point, at most four bytes.
    char utf8[4];
    std::size_t length = 0;
    if (codePoint < 0x800) {
        utf8[length++] = static_cast<char>(0xC0 | (codePoint >> 6));
    } else if (codePoint < 0x10000) {
        utf8[length++] = static_cast<char>(0xE0 | (codePoint >> 12));
        utf8[length++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    } else {
        utf8[length++] = static_cast<char>(0xF0 | (codePoint >> 18));
        utf8[length++] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        utf8[length++] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    }
    // The last byte carries the low six bits; for example U+4E2D becomes E4 B8 AD.
    utf8[length++] = static_cast<char>(0x80 | (codePoint & 0x3F));
    const std::optional<Text> gbk = tryGbkFromUtf8(std::string_view(utf8, length));
    // A code point the converter refuses gives -1.
    return gbk ? static_cast<int>(gbk->size()) : -1;
}
