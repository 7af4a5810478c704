// Models of realToText and roundNumber, written from their rules with other
// means (the C library's expansion, integer rounding, floor), for the tests and
// the fuzz targets. Plain C++, no Qt.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace number_model {

inline std::string withoutFractionZeros(std::string text)
{
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// The expected text, built from the rule on the C library's exact 17-digit
// expansion, with integer arithmetic for the rounding.
inline std::string realText(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    if (std::isnan(value)) {
        if (bits == 0xFFF8'0000'0000'0000)
            return "-1.#IND";
        const std::string marker = ((bits >> 51) & 1) != 0 ? "1.#QNAN" : "1.#SNAN";
        return negative ? "-" + marker : marker;
    }
    if (std::isinf(value))
        return negative ? "-1.#INF" : "1.#INF";
    if (value == 0)
        return "0";

    char expansion[40];
    std::snprintf(expansion, sizeof expansion, "%.16e", std::fabs(value));
    // D.DDDDDDDDDDDDDDDDe[+-]X...
    const std::string allDigits = std::string(expansion, 1) + std::string(expansion + 2, 16);
    int exponent = std::atoi(expansion + 19);
    std::uint64_t kept = std::stoull(allDigits.substr(0, 13));
    if (std::stoi(allDigits.substr(13)) >= 5000)
        ++kept;
    if (kept == 10'000'000'000'000) {
        kept /= 10;
        ++exponent;
    }
    const std::string digits = std::to_string(kept);

    std::string text;
    if (exponent < -4 || exponent >= 13) {
        std::string magnitude = std::to_string(std::abs(exponent));
        magnitude.insert(0, magnitude.size() < 3 ? 3 - magnitude.size() : 0, '0');
        text = withoutFractionZeros(digits.substr(0, 1) + "." + digits.substr(1)) + (exponent < 0 ? "e-" : "e+")
               + magnitude;
    } else if (exponent >= 0) {
        text = withoutFractionZeros(digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1));
    } else {
        text = withoutFractionZeros("0." + std::string(-exponent - 1, '0') + digits);
    }
    return negative ? "-" + text : text;
}

// Where the 17-digit expansion ends in 5000 after the 13th digit, the tie rule
// may part from a correctly rounded "%.13g".
inline bool isSeventeenDigitTie(double value)
{
    char expansion[40];
    std::snprintf(expansion, sizeof expansion, "%.16e", std::fabs(value));
    return std::string(expansion + 14, 4) == "5000";
}

// "%.13g" with the exponent widened to three digits.
inline std::string cFormatThirteen(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.13g", value);
    std::string text(buffer);
    const auto e = text.find('e');
    if (e == std::string::npos)
        return text;
    std::string magnitude = text.substr(e + 2);
    magnitude.insert(0, magnitude.size() < 3 ? 3 - magnitude.size() : 0, '0');
    return text.substr(0, e + 2) + magnitude;
}

// Halves away from zero after the 1e-12 nudge of the scaled magnitude; the
// fraction is taken with floor, which is exact for every double.
inline double rounded(double value, int places)
{
    if (value == 0 || !std::isfinite(value))
        return value;
    const double magnitude = std::fabs(value);
    const double scale = std::pow(10.0, std::fabs(static_cast<double>(places)));
    double scaled = magnitude;
    if (places > 0)
        scaled = magnitude * scale;
    else if (places < 0)
        scaled = magnitude / scale;
    if (std::isinf(scaled))
        return value; // so many places that no digit lies beyond them
    const double nudged = scaled + 1e-12;
    const double whole = std::floor(nudged);
    const double units = nudged - whole >= 0.5 ? whole + 1 : whole;
    double result = units;
    if (places > 0)
        result = units / scale;
    else if (places < 0 && units != 0)
        result = units * scale;
    return std::signbit(value) ? -result : result;
}

} // namespace number_model
