/*
 * Turns a Qt key and its modifiers into the numeric key code and modifier bits that the game
 * window reports for answer-box keys. virtualKeyCode tries keypad operators first, then digits,
 * letters and function keys by arithmetic, then the general table; anything unmatched yields 0.
 * modifierState is independent of the code and needs no call order.
 */
#include "key_codes.h"

#include <utility>

namespace {

// Keys whose code is not their Qt value; shifted symbols take the code of the
// key that carries them on the US layout. Laid out in columns by hand.
// clang-format off
constexpr std::pair<int, int> virtualKeys[] = {
    {Qt::Key_Backspace, 8},   {Qt::Key_Tab, 9},          {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},      {Qt::Key_Return, virtualKeyEnter}, {Qt::Key_Enter, virtualKeyEnter},
    {Qt::Key_Shift, 16},      {Qt::Key_Control, 17},     {Qt::Key_Alt, 18},
    {Qt::Key_AltGr, 18},      {Qt::Key_Pause, 19},       {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27},     {Qt::Key_Space, 32},       {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},   {Qt::Key_End, virtualKeyEnd},       {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},       {Qt::Key_Up, 38},          {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},       {Qt::Key_Print, 44},       {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},     {Qt::Key_Meta, 91},        {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},   {Qt::Key_ScrollLock, 145},
    {Qt::Key_ParenRight, 48}, {Qt::Key_Exclam, 49},      {Qt::Key_At, 50},
    {Qt::Key_NumberSign, 51}, {Qt::Key_Dollar, 52},      {Qt::Key_Percent, 53},
    {Qt::Key_AsciiCircum, 54}, {Qt::Key_Ampersand, 55},  {Qt::Key_Asterisk, 56},
    {Qt::Key_ParenLeft, 57},
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186},      {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},      {Qt::Key_Comma, 188},      {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},     {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},   {Qt::Key_Slash, 191},      {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220},  {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
};
// clang-format on

// The keypad's own operator keys keep their codes, except the three that are
// folded onto the main keys' codes.
constexpr std::pair<int, int> keypadOperators[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107}, {Qt::Key_Minus, 189},
    {Qt::Key_Period, 190},   {Qt::Key_Slash, 191},
};

// Linear search, first match wins; 0 means "no entry", so a table code of 0 would be
// indistinguishable from a miss.
int lookUp(const auto& table, int qtKey)
{
    for (const auto& [key, code] : table) {
        if (key == qtKey)
            return code;
    }
    return 0;
}

} // namespace

int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // The keypad table is consulted only with the keypad flag: keypad * gives 106, main-row *
    // gives 56. A keypad key not in that table, such as a keypad digit, falls through to the same
    // code as the main key.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (const int code = lookUp(keypadOperators, qtKey))
            return code;
    }
    // Digits and letters keep their Qt value, e.g. Key_A stays 65.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    // F1 maps to 112, so F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    // Unlisted keys give 0.
    return lookUp(virtualKeys, qtKey);
}

// Bits: 1 Control, 2 Shift, 4 Alt; a modifier pressed alone does not count itself, so Shift alone
// gives 0 while Shift+A gives 2.
int modifierState(int qtKey, Qt::KeyboardModifiers modifiers)
{
    int state = 0;
    if (modifiers.testFlag(Qt::ControlModifier) && qtKey != Qt::Key_Control)
        state |= 1;
    if (modifiers.testFlag(Qt::ShiftModifier) && qtKey != Qt::Key_Shift)
        state |= 2;
    if (modifiers.testFlag(Qt::AltModifier) && qtKey != Qt::Key_Alt)
        state |= 4;
    return state;
}
