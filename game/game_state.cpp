#include "game_state.h"

namespace {
GameState state;
}

GameState& gameState()
{
    return state;
}
