// Integers and reals as text, and rounding to decimal places.
#pragma once

#include "text_ops.h"

Text intToText(std::int32_t value);
// At most 13 significant digits, three-digit exponents, "1.#INF"-style texts
// for infinities and NaNs.
Text realToText(double value);
// Halves away from zero, after a 1e-12 nudge of the scaled value.
double roundNumber(double value, int places = 0);
