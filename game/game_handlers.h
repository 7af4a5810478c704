// The handlers that the window's events run.
#pragma once

#include <cstdint>

void onWindowCreated();
void onStartClicked();
void onSpeedTimer();
// Gives back whether the key goes on to the answer box.
bool onAnswerKeyDown(int keyCode, int modifiers);
void onProgramExit();

// The speed step of one timer tick: down by 1 ms, never below 1.
std::int32_t nextFrameDelay(std::int32_t frameDelayMs);
