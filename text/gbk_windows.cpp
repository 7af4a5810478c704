#include "gbk.h"

#include <windows.h>

namespace {

// Windows' code page for Simplified Chinese, its GBK.
constexpr UINT gbkCodePage = 936;

std::wstring wideFrom(UINT codePage, std::string_view bytes, bool& ok)
{
    ok = true;
    if (bytes.empty())
        return {};
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0) {
        ok = false;
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), needed);
    return wide;
}

std::string utf8From(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

} // namespace

std::optional<Text> tryGbkFromUtf8(std::string_view utf8)
{
    bool ok = true;
    const std::wstring wide = wideFrom(CP_UTF8, utf8, ok);
    if (!ok)
        return std::nullopt;
    if (wide.empty())
        return std::string();
    // No best fit: a character the code page lacks is refused, not written as
    // a look-alike or as the default character.
    const int length = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    const int needed =
        WideCharToMultiByte(gbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &usedDefault);
    if (needed <= 0 || usedDefault != FALSE)
        return std::nullopt;
    std::string gbk(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(gbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, gbk.data(), needed, nullptr, nullptr);
    return gbk;
}

std::string utf8FromGbk(std::string_view gbk)
{
    bool ok = true;
    const std::wstring whole = wideFrom(gbkCodePage, gbk, ok);
    if (ok)
        return utf8From(whole);
    // Character by character: a lead byte with the byte after it, any other
    // byte alone. What the code page cannot decode (a lone lead byte, 0xFF)
    // shows as U+FFFD.
    std::wstring wide;
    std::size_t at = 0;
    while (at < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[at]);
        const std::size_t length = (lead >= 0x81 && lead <= 0xFE && gbk.size() - at >= 2) ? 2 : 1;
        const std::wstring one = wideFrom(gbkCodePage, gbk.substr(at, length), ok);
        wide += ok ? one : std::wstring(1, L'\xFFFD');
        at += length;
    }
    return utf8From(wide);
}
