// The game window: its nine controls, the event bindings and the window's life.
#pragma once

#include <functional>
#include <optional>

class QLabel;
class InstructionLabel;
class QGroupBox;
class QPushButton;
class QWidget;
class SpeedTimer;
class RecordOverlay;
class RecordBox;
class AnswerBox;
class DropCanvas;

// The controls of the one game window, under their names.
struct GameControls {
    QLabel* 标签2 = nullptr;         // speed label
    SpeedTimer* 时钟1 = nullptr;     // speed timer
    RecordOverlay* 透明标签1 = nullptr;
    RecordBox* 编辑框2 = nullptr;    // record box
    QGroupBox* 分组框1 = nullptr;
    InstructionLabel* 标签1 = nullptr; // instruction label
    AnswerBox* 编辑框1 = nullptr;    // answer box
    QPushButton* 按钮1 = nullptr;    // start button
    DropCanvas* 画板1 = nullptr;     // drop canvas
};

// A key-down handler gives back false to discard the key, true or nothing to let it through.
using KeyDownHandler = std::function<std::optional<bool>(int keyCode, int modifiers)>;

struct EventBindings {
    std::function<void()> onWindowCreated;
    std::function<void()> onWindowCloseQuery;
    std::function<void()> onSpeedTimer;       // tick of 时钟1
    KeyDownHandler onAnswerKeyDown;           // key-down of 编辑框1
    std::function<void()> onStartClicked;     // click of 按钮1
};

// Client size of the window: the reference outer 552 x 499 less its frame.
inline constexpr int gameWindowWidth = 546;
inline constexpr int gameWindowHeight = 472;

// Builds the window and its controls, raises the created event, then shows
// and activates it. A window built before is replaced.
void loadGameWindow(const EventBindings& bindings);
// The controls of the existing window; a fatal error when there is none.
GameControls& gameControls();
// The window itself; a fatal error when there is none.
QWidget* gameWindow();
