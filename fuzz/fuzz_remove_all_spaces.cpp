// removeAllSpaces drops exactly the spaces and full-width spaces that begin a
// character, keeps every other character in order, and is idempotent.
#include "fuzz_support.h"
#include "text/text_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string text = fuzz::remainingText(input);

    const Text result = removeAllSpaces(text);
    const fuzz::CharacterWalk walk = fuzz::walkCharacters(text, 0);
    std::string expected;
    for (std::size_t i = 0; i < walk.starts.size(); ++i) {
        if (walk.loneLead && i + 1 == walk.starts.size())
            break;
        const std::size_t at = walk.starts[i];
        const std::string character = text.substr(at, fuzz::isLeadByte(text[at]) ? 2 : 1);
        if (character != " " && character != "\xA1\xA1")
            expected += character;
    }
    FUZZ_CHECK(result == expected);
    FUZZ_CHECK(removeAllSpaces(result) == result);
    FUZZ_CHECK(findText(result, " ") == -1);
    FUZZ_CHECK(findText(result, "\xA1\xA1") == -1);
    return 0;
}
