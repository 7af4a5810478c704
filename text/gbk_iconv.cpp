#include "gbk.h"

#include <iconv.h>

#include <cerrno>

#include "platform/fatal_error.h"

namespace {

// One direction of conversion. GBK and UTF-8 have no shift state, so the
// descriptor, opened on first use, serves every conversion after a reset.
class Converter {
public:
    Converter(const char* to, const char* from) : to_(to), from_(from) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter()
    {
        if (descriptor_ != invalid())
            iconv_close(descriptor_);
    }

    // On an invalid or unconvertible sequence, `onInvalid` either gives a
    // replacement and how many input bytes it stands for, or nothing (failure).
    template <class OnInvalid>
    std::optional<std::string> convert(std::string_view input, OnInvalid onInvalid)
    {
        if (input.empty())
            return std::string();
        iconv_t cd = descriptor();
        // Only while a failure to open is being reported: the bytes go out as they are.
        if (cd == invalid())
            return std::string(input);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string out(input.size() * 2 + 8, '\0');
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        std::size_t used = 0;
        while (inLeft > 0) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            const std::size_t result = iconv(cd, &in, &inLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (result != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: a sequence the target cannot take, or a cut one.
            const std::optional<std::pair<std::string_view, std::size_t>> fix = onInvalid(in, inLeft);
            if (!fix)
                return std::nullopt;
            const auto [replacement, skip] = *fix;
            if (out.size() - used < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
            in += skip;
            inLeft -= skip;
        }
        out.resize(used);
        return out;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    iconv_t descriptor()
    {
        if (descriptor_ == invalid() && !reportingFailure_) {
            descriptor_ = iconv_open(to_, from_);
            if (descriptor_ == invalid()) {
                // The report itself converts its text; it must not come back here.
                reportingFailure_ = true;
                reportFatalError(std::nullopt, "the C library's iconv cannot convert between GBK and UTF-8",
                                 "iconv_open");
            }
        }
        return descriptor_;
    }

    const char* to_;
    const char* from_;
    iconv_t descriptor_ = invalid();
    bool reportingFailure_ = false;
};

Converter toGbk("GBK", "UTF-8");
Converter fromGbk("UTF-8", "GBK");

std::optional<std::pair<std::string_view, std::size_t>> refuse(const char*, std::size_t)
{
    return std::nullopt;
}

} // namespace

std::optional<Text> tryGbkFromUtf8(std::string_view utf8)
{
    return toGbk.convert(utf8, refuse);
}

std::string utf8FromGbk(std::string_view gbk)
{
    // A byte GBK cannot decode (a lone lead byte, 0x80, 0xFF) shows as U+FFFD.
    return *fromGbk.convert(gbk, [](const char* in, std::size_t left) {
        const auto lead = static_cast<unsigned char>(*in);
        const std::size_t skip = (lead >= 0x81 && lead <= 0xFE && left >= 2) ? 2 : 1;
        return std::optional<std::pair<std::string_view, std::size_t>>(std::in_place, "\xEF\xBF\xBD", skip);
    });
}
