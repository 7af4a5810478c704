// The processor's time-stamp counter, the source of the random characters.
#pragma once

#include <cstdint>
#include <functional>

// t from one reading of the counter: the whole 64-bit reading through a 64-bit
// finaliser (MurmurHash3's fmix64), low 32 bits. Two readings a few dozen
// cycles apart differ only in their low bits, and one step of the linear
// congruential rule keeps the difference of its outputs almost fixed, so
// without the mixing the second of two random bytes nearly follows from the
// first. Every bit of the reading moves every bit of t.
constexpr std::uint32_t mixCounterReading(std::uint64_t reading)
{
    reading ^= reading >> 33;
    reading *= 0xFF51AFD7ED558CCDu;
    reading ^= reading >> 33;
    reading *= 0xC4CEB9FE1A85EC53u;
    reading ^= reading >> 33;
    return static_cast<std::uint32_t>(reading);
}

// t: a fresh reading of the counter, mixed.
std::uint32_t readTimestampCounter();

// Puts another source of t in place of the mixed counter, so the arithmetic
// built on t can be checked for chosen values; an empty source restores the
// processor's counter.
void setTimestampCounterSource(std::function<std::uint32_t()> source);
