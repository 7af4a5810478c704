// The end of a composition on Wayland's text-input-v3.
//
// Qt's Wayland input context passes QInputMethod::reset() on to the
// compositor on text-input-v2 (KWin), but on text-input-v3 (mutter, wlroots;
// Qt 6.5 and later) it only forgets what Qt itself holds: the compositor's
// input method keeps its composition, and the next keys go on with it. A
// compositor ends the composition when the text input is disabled, and Qt
// disables it only when the window loses the keyboard.
#pragma once

// Takes Qt's own text-input-v3 object through what it does when the window
// loses the keyboard and gets it back: disabled and committed, then enabled,
// with the box's whole state (surrounding text, content type, caret) sent
// again, and committed. The compositor's input method drops what it composed,
// and an enabled text input starts from no state, so the state goes with the
// enable. True if it did; false, having sent nothing, where Qt does not speak
// text-input-v3 to the compositor, where this build or this Qt does not match
// what the code relies on, or where TYPING_GAME_NO_TEXT_INPUT_RESTART is set.
bool restartWaylandTextInput();
