// replaceSubtext replaces exactly what findText finds, one match after the
// other, up to the count, and copies everything else (a lone lead byte that the
// walk reaches at the end excepted).
#include "fuzz_support.h"
#include "text/text_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int start = fuzz::position(input);
    const int count = input.ConsumeBool() ? -1 : fuzz::position(input);
    const bool caseSensitive = input.ConsumeBool();
    const std::string find = fuzz::text(input, 6);
    const std::string replacement = input.ConsumeBool() ? std::string() : fuzz::text(input, 6);
    const std::string text = fuzz::remainingText(input);

    const Text result = replaceSubtext(text, find, replacement, start, count, caseSensitive);
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (text.empty() || find.empty() || from >= text.size() || count == 0) {
        FUZZ_CHECK(result == text);
        return 0;
    }

    std::string expected = text.substr(0, from);
    std::size_t at = from;
    int left = count;
    int matches = 0;
    while (left != 0) {
        const int found = findText(text, find, static_cast<int>(at) + 1, !caseSensitive);
        if (found == -1)
            break;
        expected += text.substr(at, static_cast<std::size_t>(found) - 1 - at);
        expected += replacement;
        at = static_cast<std::size_t>(found) - 1 + find.size();
        ++matches;
        if (left > 0)
            --left;
    }
    std::string rest = text.substr(at);
    // The walk reaches a lone lead byte at the end only while a one-byte find still fits.
    if (left != 0 && find.size() == 1 && fuzz::walkCharacters(text, at).loneLead)
        rest.pop_back();
    expected += rest;
    FUZZ_CHECK(result == expected);

    const std::size_t dropped = text.size() - at - rest.size();
    if (replacement.empty())
        FUZZ_CHECK(result.size() == text.size() - dropped - matches * find.size());
    if (replacement == find && caseSensitive)
        FUZZ_CHECK(result == text.substr(0, text.size() - dropped));
    return 0;
}
