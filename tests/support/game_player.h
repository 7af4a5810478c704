// Playing the game from a test as a player does: a click on the start button,
// keys and input-method commits in the answer box, on a virtual clock that runs
// hundreds of frames in milliseconds with the real pacing rule.
#pragma once

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QTimerEvent>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

#include "app/answer_box.h"
#include "app/control_operations.h"
#include "app/drop_canvas.h"
#include "app/game_window.h"
#include "app/qt_text.h"
#include "app/record_box.h"
#include "app/speed_timer.h"
#include "program/game_wiring.h"
#include "game/game_state.h"
#include "support/virtual_clock.h"
#include "text/gbk.h"

namespace player {

inline GameControls& controls()
{
    return gameControls();
}

inline QImage canvasImage()
{
    return controls().dropCanvas->grab().toImage();
}

inline Text record()
{
    return getEditText(controls().recordBox);
}

// The record split at its line breaks.
inline std::vector<Text> recordLines()
{
    std::vector<Text> lines;
    const Text text = record();
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", begin);
        lines.push_back(text.substr(begin, end - begin));
        if (end == Text::npos)
            return lines;
        begin = end + 2;
    }
}

inline void clickStart()
{
    QTest::mouseClick(controls().startButton, Qt::LeftButton);
}

// Keys go to the window, which hands them to the focused control.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(gameWindow()->windowHandle(), key, modifiers);
}

// Queued behind whatever is pending, so keys posted together are handled in
// one event pass, as a fast double press or a key repeat burst arrives.
inline void postKey(Qt::Key key, const QString& text = QString())
{
    QWindow* window = gameWindow()->windowHandle();
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

inline void postStartClick()
{
    QPushButton* button = controls().startButton;
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// The character of each skip entry in the record, in order.
inline std::vector<Text> skippedCharacters()
{
    const Text prefix = "汉字：【"_gbk;
    std::vector<Text> characters;
    const std::vector<Text> lines = recordLines();
    for (std::size_t i = 2; i + 1 < lines.size(); i += 4)
        if (lines[i + 1] == "结果：跳过"_gbk)
            characters.push_back(lines[i].substr(prefix.size(), 2));
    return characters;
}

inline void commit(const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(controls().answerBox, &event);
}

inline void commitGbk(const Text& text)
{
    commit(qStringFromGbk(text));
}

// A fresh game window on a virtual clock. `onFrame` runs once per frame, while
// the frame's delay runs (the clock moves on once per frame); the speed timer's
// real expiries are blocked and a tick goes through it every 100 virtual ms.
class VirtualGame {
public:
    explicit VirtualGame(std::uint32_t start = 1000)
    {
        restartClock(start);
        gameState() = GameState();
        window_ = loadGameWindow(connectGameHandlers);
        controls().speedTimer->blockSignals(true);
        gameWindow()->activateWindow();
        if (!QTest::qWaitForWindowActive(gameWindow()))
            qFatal("the game window did not become active");
    }

    void restartClock(std::uint32_t start)
    {
        clock_.reset();
        clock_ = std::make_unique<VirtualClock>(start);
        clock_->onAdvance = [this](std::uint32_t, std::uint32_t to) {
            raiseSpeedTicks(to);
            ++frames;
            if (onFrame)
                onFrame();
        };
    }

    std::uint32_t time() const { return clock_->time(); }

    std::function<void()> onFrame;
    int frames = 0;

private:
    void raiseSpeedTicks(std::uint32_t now)
    {
        SpeedTimer* timer = controls().speedTimer;
        if (!timer->isActive()) {
            timerWasActive_ = false;
            return;
        }
        if (!timerWasActive_) {
            timerWasActive_ = true;
            nextSpeedTick_ = clock_->time() - 1 + static_cast<std::uint32_t>(timer->interval());
        }
        while (static_cast<std::int32_t>(now - nextSpeedTick_) >= 0 && timer->isActive()) {
            nextSpeedTick_ += static_cast<std::uint32_t>(timer->interval());
            timer->blockSignals(false);
            QTimerEvent tick(timer->timerId());
            QCoreApplication::sendEvent(timer, &tick);
            timer->blockSignals(true);
        }
    }

    std::unique_ptr<GameWindow> window_;
    std::unique_ptr<VirtualClock> clock_;
    std::uint32_t nextSpeedTick_ = 0;
    bool timerWasActive_ = false;
};

} // namespace player
