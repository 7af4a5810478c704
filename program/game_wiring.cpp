#include "game_wiring.h"

#include "app/game_window.h"
#include "game/game_handlers.h"

void connectGameHandlers(GameWindow& window)
{
    QObject::connect(&window, &GameWindow::created, onWindowCreated);
    QObject::connect(&window, &GameWindow::speedTick, onSpeedTimer);
    QObject::connect(&window, &GameWindow::startClicked, onStartClicked);
    // Enter and End stop at the game once it has acted on them; every other
    // key goes on to the box.
    QObject::connect(&window, &GameWindow::answerKeyDown,
                     [](AnswerKey& key) { key.discard = !onAnswerKeyDown(key.keyCode, key.modifiers); });
}
