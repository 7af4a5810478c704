/*
 * Keeps the seeded generator's per-thread state, which seedRandom sets and each randomInRange draw
 * advances by one step.
 */
#include "random.h"

#include <algorithm>

#include "tick_clock.h"

namespace {

thread_local std::uint32_t generatorState = 1;
std::uint32_t seedOffset = 0;

std::int32_t nextGeneratorOutput()
{
    generatorState = nextGeneratorState(generatorState);
    return static_cast<std::int32_t>(generatorOutput(generatorState));
}

} // namespace

void seedRandom(std::optional<std::int32_t> seed)
{
    if (seed) {
        generatorState = static_cast<std::uint32_t>(*seed);
        return;
    }
    // Two unseeded calls within one clock step still get different seeds.
    const std::uint32_t s = static_cast<std::uint32_t>(tickCount()) + seedOffset;
    // For example, s = 1000 gives 1000 & 255 = 232, so the offset grows by 332 for the next
    // unseeded call.
    seedOffset += (s & 255u) + 100u;
    generatorState = s;
}

std::int32_t randomInRange(std::optional<std::int32_t> low, std::optional<std::int32_t> high)
{
    std::int32_t a = std::max(low.value_or(0), 0);
    std::int32_t b = std::max(high.value_or(2147483647), 0);
    if (a > b)
        std::swap(a, b);
    if (a == b)
        return a;
    // The cap keeps span + 1 from overflowing. The generator output is only 0..32767, so wider
    // spans reach at most a + 32767.
    const std::int32_t span = std::min(b - a, 2147483646);
    return a + nextGeneratorOutput() % (span + 1);
}
