// Qt keys in the Windows virtual-key numbering that the game's handlers read.
#pragma once

#include <Qt>

// The codes of the two keys the game acts on in the answer box.
inline constexpr int virtualKeyEnter = 13;
inline constexpr int virtualKeyEnd = 35;

// The virtual-key code, keypad keys folded (keypad digits to 48-57, keypad
// minus, point and divide to 189, 190, 191). 0 for a key with no code.
int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
// Ctrl 1 + Shift 2 + Alt 4, with the pressed modifier's own bit clear.
int modifierState(int qtKey, Qt::KeyboardModifiers modifiers);
