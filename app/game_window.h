// The game window: its nine controls, the events it raises and its life.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "app/destroy_watch.h"

class QLabel;
class QGroupBox;
class QKeyEvent;
class QPushButton;
class SpeedTimer;
class RecordOverlay;
class RecordBox;
class InstructionLabel;
class AnswerBox;
class DropCanvas;
class Announcer;

// The controls of the one game window. Each also carries its name from the
// window's control table as its objectName.
struct GameControls {
    QLabel* speedLabel = nullptr;
    SpeedTimer* speedTimer = nullptr;
    RecordOverlay* recordOverlay = nullptr;
    RecordBox* recordBox = nullptr;
    QGroupBox* inputGroup = nullptr;
    InstructionLabel* instructionLabel = nullptr;
    AnswerBox* answerBox = nullptr;
    QPushButton* startButton = nullptr;
    DropCanvas* dropCanvas = nullptr;
    // Not a control: tells a screen reader through the answer box what happens.
    Announcer* announcer = nullptr;
};

// A key pressed in the answer box, before the box sees it. A handler sets
// discard to keep the key from the box.
struct AnswerKey {
    int keyCode = 0;
    int modifiers = 0;
    bool discard = false;
};

// The window's client area: the canvas on the left, the controls on the right.
inline constexpr int gameWindowWidth = 546;
inline constexpr int gameWindowHeight = 472;

class GameWindow : public QWidget {
    Q_OBJECT
public:
    GameWindow();
    ~GameWindow() override;

    GameControls& controls() { return controls_; }
    void showActive();

signals:
    void created();
    void startClicked();
    void speedTick();
    // The handler may run a whole drop loop with nested event processing; the
    // key reaches the box only when it has returned.
    void answerKeyDown(AnswerKey& key);
    // Raised for every close (close button, Alt+F4, Esc, the end of the
    // session, the window destroyed by another client) while a receiver is
    // connected; the window then stays open and the receiver decides.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    bool handleKeyPress(QKeyEvent* key);

    GameControls controls_;
    bool centredWithFrame_ = false;
    // The window destroyed by another client ends the program as a close does.
    DestroyWatch destroyWatch_{this, [this] { close(); }};
};

// Builds the window and its controls, lets `bind` connect its events, raises
// created, then shows and activates it. The caller owns it, and destroys it
// before the QApplication; until then it is the game window.
std::unique_ptr<GameWindow> loadGameWindow(const std::function<void(GameWindow&)>& bind);
// The controls of the existing window; a fatal error when there is none.
GameControls& gameControls();
// The window itself; a fatal error when there is none.
GameWindow* gameWindow();
// From now on the window raises no event: the program is ending.
void silenceGameWindow();
