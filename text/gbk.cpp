#include "gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Runs one whole conversion; a fresh descriptor per call keeps it stateless.
// On an invalid or unconvertible sequence, `onInvalid` either gives a
// replacement (and the input is skipped by `skip` bytes) or nothing (failure).
template <class OnInvalid>
std::optional<std::string> convert(const char* to, const char* from, std::string_view input,
                                   OnInvalid onInvalid)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert between GBK and UTF-8");
    std::string out;
    out.resize(input.size() * 2 + 8);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: a sequence the target cannot take, or a cut one.
        const std::optional<std::pair<std::string_view, size_t>> fix = onInvalid(in, inLeft);
        if (!fix) {
            iconv_close(cd);
            return std::nullopt;
        }
        const auto [replacement, skip] = *fix;
        while (dstLeft < replacement.size()) {
            const size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        for (char c : replacement) {
            *dst++ = c;
            --dstLeft;
        }
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

} // namespace

std::optional<Text> tryGbkFromUtf8(std::string_view utf8)
{
    return convert("GBK", "UTF-8", utf8,
                   [](const char*, size_t) -> std::optional<std::pair<std::string_view, size_t>> {
                       return std::nullopt;
                   });
}

Text gbkFromUtf8(std::string_view utf8)
{
    std::optional<Text> gbk = tryGbkFromUtf8(utf8);
    if (!gbk)
        throw std::invalid_argument("literal not encodable in GBK");
    return *gbk;
}

std::string utf8FromGbk(std::string_view gbk)
{
    // A byte GBK cannot decode (a lone lead byte, 0x80, 0xFF) shows as U+FFFD.
    return *convert("UTF-8", "GBK", gbk,
                    [](const char* in, size_t left) -> std::optional<std::pair<std::string_view, size_t>> {
                        const auto lead = static_cast<unsigned char>(*in);
                        const size_t skip = (lead >= 0x81 && lead <= 0xFE && left >= 2) ? 2 : 1;
                        return std::pair<std::string_view, size_t>("\xEF\xBF\xBD", skip);
                    });
}
