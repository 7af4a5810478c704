// The processor's time-stamp counter (low 32 bits), the source of the random characters.
#pragma once

#include <cstdint>

std::uint32_t readTimestampCounter();
