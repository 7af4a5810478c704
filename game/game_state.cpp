/*
 * Keeps the single GameState that every gameState call returns by reference.
 */
#include "game_state.h"

namespace {
GameState state;
} // namespace

GameState& gameState()
{
    return state;
}
