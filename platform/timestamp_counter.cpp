/*
 * Gives t from the mixed processor counter, unless a substitute source was set; that source then
 * answers every read until an empty function is set in its place.
 */
#include "timestamp_counter.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif

namespace {
std::function<std::uint32_t()> substituteSource;

std::uint64_t readProcessorCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    // Without a time-stamp counter the finest steady clock stands in for it.
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}
} // namespace

std::uint32_t readTimestampCounter()
{
    // A substitute's value comes back as it is, with no mixing.
    return substituteSource ? substituteSource() : mixCounterReading(readProcessorCounter());
}

void setTimestampCounterSource(std::function<std::uint32_t()> source)
{
    substituteSource = std::move(source);
}
