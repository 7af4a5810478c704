#include "text/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

Text intToText(std::int32_t value)
{
    std::array<char, 12> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return Text(buffer.data(), end);
}

namespace {

constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 51;
// The default NaN, as 0 / 0 gives it on x86: sign and quiet bit, no payload.
constexpr std::uint64_t defaultNan = 0xFFF8'0000'0000'0000;

Text infinityOrNanText(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits & signBit) != 0;
    if (std::isinf(value))
        return negative ? "-1.#INF" : "1.#INF";
    if (bits == defaultNan)
        return "-1.#IND";
    const Text marker = (bits & quietBit) != 0 ? "1.#QNAN" : "1.#SNAN";
    return negative ? "-" + marker : marker;
}

constexpr int shownDigits = 13;

struct Significand {
    std::array<char, shownDigits> digits;
    int exponent; // power of ten of the first digit
};

// The 17-digit expansion rounded to 13 digits by its 14th digit alone, so a tie
// made by the 17-digit rounding goes up as well.
Significand roundedSignificand(double magnitude)
{
    // d.dddddddddddddddde[+-]x...
    std::array<char, 32> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                   std::chars_format::scientific, 16).ptr;
    std::array<char, 17> expansion;
    expansion[0] = buffer[0];
    std::copy(buffer.begin() + 2, buffer.begin() + 18, expansion.begin() + 1);
    int exponent = 0;
    std::from_chars(buffer.data() + 20, end, exponent);
    if (buffer[19] == '-')
        exponent = -exponent;

    Significand result{};
    std::copy_n(expansion.begin(), shownDigits, result.digits.begin());
    result.exponent = exponent;
    if (expansion[shownDigits] >= '5') {
        int i = shownDigits - 1;
        for (; i >= 0 && result.digits[i] == '9'; --i)
            result.digits[i] = '0';
        if (i >= 0) {
            ++result.digits[i];
        } else {
            result.digits[0] = '1';
            ++result.exponent;
        }
    }
    return result;
}

void dropFractionZeros(Text& text)
{
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
}

} // namespace

Text realToText(double value)
{
    if (value == 0)
        return "0";
    if (!std::isfinite(value))
        return infinityOrNanText(value);

    const auto [digits, exponent] = roundedSignificand(std::fabs(value));
    Text text = std::signbit(value) ? "-" : "";
    if (exponent < -4 || exponent >= shownDigits) {
        text += digits[0];
        text += '.';
        text.append(digits.begin() + 1, digits.end());
        dropFractionZeros(text);
        text += exponent < 0 ? "e-" : "e+";
        const Text magnitude = intToText(std::abs(exponent));
        text.append(magnitude.size() < 3 ? 3 - magnitude.size() : 0, '0');
        text += magnitude;
    } else if (exponent >= 0) {
        text.append(digits.begin(), digits.begin() + exponent + 1);
        text += '.';
        text.append(digits.begin() + exponent + 1, digits.end());
        dropFractionZeros(text);
    } else {
        text += "0.";
        text.append(-exponent - 1, '0');
        text.append(digits.begin(), digits.end());
        dropFractionZeros(text);
    }
    return text;
}

namespace {

// Halves up, after lifting a value a hair short of a half.
double roundScaled(double scaled)
{
    double whole = 0;
    const double fraction = std::modf(scaled + 1e-12, &whole);
    return fraction >= 0.5 ? whole + 1 : whole;
}

} // namespace

double roundNumber(double value, int places)
{
    if (value == 0 || !std::isfinite(value))
        return value;

    const double magnitude = std::fabs(value);
    double result = 0;
    if (places > 0) {
        const double scale = std::pow(10.0, places);
        const double scaled = magnitude * scale;
        // So many places that the value has no digit beyond them.
        if (!std::isfinite(scaled))
            return value;
        result = roundScaled(scaled) / scale;
    } else if (places == 0) {
        result = roundScaled(magnitude);
    } else {
        // Negated as a double: -places overflows for the lowest int.
        const double scale = std::pow(10.0, -static_cast<double>(places));
        const double rounded = roundScaled(magnitude / scale);
        // A unit beyond every double (scale infinite) rounds everything to 0, not 0 * inf.
        result = rounded == 0 ? 0 : rounded * scale;
    }
    return std::signbit(value) ? -result : result;
}
