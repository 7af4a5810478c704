#include "game_window.h"

#include <QWidget>

#include "drop_canvas.h"

namespace {
GameControls controls;
}

void loadGameWindow(const EventBindings&)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral(u"打字游戏"));
    window->setFixedSize(546, 472);
    controls.画板1 = new DropCanvas(window);
    controls.画板1->setGeometry(0, 0, 272, 472);
    window->show();
}

GameControls& gameControls()
{
    return controls;
}
