// The game's random numbers: the generator step and the two range rules.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/timestamp_counter.h"

// The linear congruential step both generators use: the next state, and its
// output, bits 16..30 of the state (0..32767).
constexpr std::uint32_t nextGeneratorState(std::uint32_t state)
{
    return state * 214013u + 2531011u;
}

constexpr std::uint32_t generatorOutput(std::uint32_t state)
{
    return (state >> 16) & 0x7FFFu;
}

// The game has two random sources with two range rules.

// The seeded generator (the x positions of the falls): seeded once, it gives
// the same sequence in every run.
void seedRandom(std::optional<std::int32_t> seed = std::nullopt);
// Its range rule: negative bounds become 0, the bounds are put in order, equal
// bounds take no generator step, and the result is a + output mod (b - a + 1).
std::int32_t randomInRange(std::optional<std::int32_t> low = std::nullopt,
                           std::optional<std::int32_t> high = std::nullopt);

// The time-stamp counter (the characters): no stored state, each call applies
// one generator step to t, a fresh counter reading mixed (timestamp_counter.h).
// Its range rule keeps negative bounds and their order: low + v mod (high -
// low + 1) in 32-bit arithmetic, a high of 0 standing for 2147483647 and a high
// one below low giving low.
inline std::int32_t randomBetween(std::int32_t low = 0, std::int32_t high = 0)
{
    const std::uint32_t v = generatorOutput(nextGeneratorState(readTimestampCounter()));
    if (high == 0)
        high = std::numeric_limits<std::int32_t>::max();
    const std::uint32_t span = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low) + 1u;
    if (span == 0) {
        // The whole 32-bit range: 2^32 values wrapped to 0, v is its own remainder.
        if (low == std::numeric_limits<std::int32_t>::min())
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + v);
        // A high one below low, an empty range: the remainder would divide by zero.
        return low;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + v % span);
}
