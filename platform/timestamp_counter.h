// The processor's time-stamp counter (low 32 bits), the source of the random characters.
#pragma once

#include <cstdint>
#include <functional>

std::uint32_t readTimestampCounter();

// Puts another source in place of the counter, so the arithmetic built on it can
// be checked for chosen readings; an empty source restores the processor's counter.
void setTimestampCounterSource(std::function<std::uint32_t()> source);
