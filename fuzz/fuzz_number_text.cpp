// realToText and roundNumber against the models of their rules, and against
// the C library's "%.13g" away from the 17-digit ties.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "fuzz/number_text_model.h"
#include "text/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const double value = std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
    const int places = input.ConsumeBool() ? 3 : fuzz::position(input);

    const Text text = realToText(value);
    FUZZ_CHECK(text == number_model::realText(value));
    if (std::isfinite(value) && value != 0 && !number_model::isSeventeenDigitTie(value))
        FUZZ_CHECK(text == number_model::cFormatThirteen(value));

    const double rounded = roundNumber(value, places);
    const double expected = number_model::rounded(value, places);
    FUZZ_CHECK(std::bit_cast<std::uint64_t>(rounded) == std::bit_cast<std::uint64_t>(expected));
    FUZZ_CHECK(realToText(rounded) == number_model::realText(expected));
    // At most half a unit of the last place away, give or take the nudge and
    // the rounding of the scaled value.
    if (std::isfinite(value) && places >= 0 && places <= 6 && std::fabs(value) < 1e6) {
        const double scale = std::pow(10.0, places);
        const double scaled = std::fabs(value) * scale;
        FUZZ_CHECK(std::fabs(rounded - value) * scale <= 0.5 + 1e-11 + 8 * DBL_EPSILON * scaled);
    }
    return 0;
}
