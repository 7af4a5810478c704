// The game's state, shared by the handlers and the drop loop.
#pragma once

#include <cstdint>

#include "text/text_ops.h"

// Zero or empty at program start; a game's start resets all but currentChar,
// which each fall replaces.
struct GameState {
    std::int32_t frameDelayMs = 0;
    Text currentChar;
    std::int32_t skippedCount = 0;
    std::int32_t running = 0;
    std::int32_t dropY = 0;
    std::int32_t correctCount = 0;
    double totalSeconds = 0.0;
    double lastSeconds = 0.0;
};

GameState& gameState();
