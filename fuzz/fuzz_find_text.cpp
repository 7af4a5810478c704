// findText: the result is -1 or the first character start, from the start
// position on, where the bytes match.
#include "fuzz_support.h"
#include "text/text_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int start = fuzz::position(input);
    const bool ignoreCase = input.ConsumeBool();
    const std::string find = fuzz::text(input, 8);
    const std::string text = fuzz::remainingText(input);

    const int found = findText(text, find, start, ignoreCase);
    // Turns the 1-based start into a 0-based offset; any start below 1, INT_MIN included, means
    // the beginning, and start 3 gives 2.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (find.empty()) {
        // An empty find is expected at position 1, not at the start, whenever the start lies
        // inside the text.
        FUZZ_CHECK(found == (from < text.size() ? 1 : -1));
        return 0;
    }
    int expected = -1;
    // Only starts on the character walk count, so a match beginning on a trail byte is never
    // expected.
    for (std::size_t at : fuzz::walkCharacters(text, from).starts) {
        if (text.size() - at < find.size())
            break;
        if (fuzz::sameBytes(text.substr(at, find.size()), find, ignoreCase)) {
            expected = static_cast<int>(at) + 1;
            break;
        }
    }
    FUZZ_CHECK(found == expected);
    if (found != -1) {
        // found is 1-based, so it must exceed the 0-based from.
        FUZZ_CHECK(static_cast<std::size_t>(found) > from);
        FUZZ_CHECK(fuzz::sameBytes(text.substr(found - 1, find.size()), find, ignoreCase));
    }
    return 0;
}
