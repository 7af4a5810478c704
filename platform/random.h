// The seeded generator that places the falling characters.
#pragma once

#include <cstdint>
#include <optional>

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

void seedRandom(std::optional<std::int32_t> seed = std::nullopt);
std::int32_t randomInRange(std::optional<std::int32_t> low = std::nullopt,
                           std::optional<std::int32_t> high = std::nullopt);
