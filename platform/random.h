// The seeded generator that places the falling characters.
#pragma once

#include <cstdint>
#include <optional>

void seedRandom(std::optional<std::int32_t> seed = std::nullopt);
std::int32_t randomInRange(std::optional<std::int32_t> low = std::nullopt,
                           std::optional<std::int32_t> high = std::nullopt);
