// The handlers that the window's events run, and their bindings.
#pragma once

#include <cstdint>
#include <optional>

#include "app/game_window.h"

void onWindowCreated();
void onStartClicked();
void onSpeedTimer();
std::optional<bool> onAnswerKeyDown(int keyCode, int modifiers);
void onProgramExit();

// The speed step of one timer tick: down by 1 ms, never below 1.
std::int32_t nextFrameDelay(std::int32_t frameDelayMs);

// The window's events bound to the handlers above, all but the close query.
EventBindings gameEventBindings();
