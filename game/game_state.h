// The game's state and the handlers that the window's events run.
#pragma once

#include <cstdint>
#include <optional>

#include "text/text_ops.h"

// The eight variables of the game, zero or empty at program start.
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
