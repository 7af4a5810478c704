// The pinyin of the GB2312 hanzi rows (lead bytes 0xB0..0xF7), generated into
// pinyin_tables.cpp by tools/gen_pinyin_tables.mjs.
//
// A reading code spells one toneless syllable: its low byte is the key of an
// initial (1..23) or of a syllable without one (24..35), its high byte the key
// of the final (24..55) or 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// Syllable parts by key; key 0 is empty.
extern const std::array<std::string_view, 56> syllableParts;

// One entry per cell (lead, trail), trail 0xA1..0xFE, at 94 * (lead - 0xB0) +
// (trail - 0xA1): 0 for no reading, a reading code, or with bit 15 set the
// number of the character's row in polyphoneReadings.
extern const std::array<std::uint16_t, 6768> pinyinCodes;
inline constexpr std::uint16_t polyphoneBit = 0x8000;

// Up to three reading codes per polyphone, the everyday reading first; unused
// slots hold 0. Rows are numbered in code order.
extern const std::span<const std::array<std::uint16_t, 3>> polyphoneReadings;
