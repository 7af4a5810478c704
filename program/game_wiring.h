// The game's handlers bound to the window's events.
#pragma once

class GameWindow;

// Connects the window's events to the game's handlers, all but the close query.
void connectGameHandlers(GameWindow& window);
