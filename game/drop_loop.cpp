#include "drop_loop.h"

#include "app/announcer.h"
#include "app/control_operations.h"
#include "app/drop_canvas.h"
#include "app/game_window.h"
#include "game_record.h"
#include "game_state.h"
#include "platform/random.h"
#include "platform/tick_clock.h"
#include "random_characters.h"
#include "text/gbk.h"
#include "text/text_ops.h"

namespace {

constexpr int positionMargin = 50;     // keeps a 32-point character inside the canvas
constexpr int bottomBand = 32;
constexpr int summaryX = 10;
constexpr int summaryY = 10;
constexpr int summaryFontPoints = 10;

// What a fall keeps of its own besides the game state.
struct Fall {
    int x = 0;
    std::uint32_t startTick = 0;
    int frameLimit = 0;
    int frames = 0;
};

// The current fall. A new fall replaces it where it is asked for, so a second
// key in the same event pass already sees the new character.
Fall fall;
// The loop runs falls one after another, so a game of any length keeps a
// fixed stack depth; it runs frames for whichever fall is current.
bool loopActive = false;
// Set when a fall begins; ends the frame delay of the fall it replaced.
bool fallReplaced = false;

enum class FrameEnd { GameOver, Answered, Continue };

void beginFall()
{
    GameControls& controls = gameControls();
    GameState& state = gameState();
    DropCanvas* canvas = controls.dropCanvas;

    clearCanvas(canvas);
    fall.x = randomInRange(2, getControlWidth(canvas) - positionMargin);
    state.dropY = 0;
    state.currentChar = makeRandomCharacters(1);
    announce(controls.announcer, state.currentChar);
    fall.startTick = static_cast<std::uint32_t>(tickCount());
    fall.frameLimit = getControlHeight(canvas);
    fall.frames = 0;
    fallReplaced = true;
}

void drawSummary()
{
    GameControls& controls = gameControls();
    const GameState& state = gameState();
    clearCanvas(controls.dropCanvas);
    setWritePosition(controls.dropCanvas, summaryX, summaryY);
    setCanvasFontSize(controls.dropCanvas, summaryFontPoints);
    const Text summary = summaryText(state.correctCount, state.skippedCount, state.totalSeconds);
    writeText(controls.dropCanvas, summary);
    announce(controls.announcer, summary);
}

void takeCorrectAnswer()
{
    GameControls& controls = gameControls();
    GameState& state = gameState();
    const auto endTick = static_cast<std::uint32_t>(tickCount());
    setEditText(controls.answerBox, "");
    ++state.correctCount;
    // Only the first line carries the counts; the entries never match its figures.
    setEditFirstLine(controls.recordBox, recordAfterCorrect(getEditFirstLine(controls.recordBox), state.correctCount));
    // The unsigned difference stays right when the counter passes 2^31 or wraps.
    state.lastSeconds = static_cast<double>(endTick - fall.startTick) / 1000.0;
    state.totalSeconds += state.lastSeconds;
    appendEditText(controls.recordBox, {correctEntry(state.currentChar, state.lastSeconds)});
    // Brief, as the next character follows at once.
    announce(controls.announcer, "答对"_gbk);
}

FrameEnd runFrame()
{
    GameControls& controls = gameControls();
    GameState& state = gameState();
    DropCanvas* canvas = controls.dropCanvas;

    ++fall.frames;
    clearCanvas(canvas);
    ++state.dropY;
    setWritePosition(canvas, fall.x, state.dropY);
    writeText(canvas, state.currentChar);
    if (state.dropY > getControlHeight(canvas) - bottomBand || state.running != 1) {
        drawSummary();
        return FrameEnd::GameOver;
    }
    if (getEditText(controls.answerBox) == state.currentChar) {
        takeCorrectAnswer();
        return FrameEnd::Answered;
    }
    setEditText(controls.answerBox, "");
    return FrameEnd::Continue;
}

void runFalls()
{
    while (fall.frames < fall.frameLimit) {
        fallReplaced = false;
        switch (runFrame()) {
        case FrameEnd::GameOver:
            return;
        case FrameEnd::Answered:
            beginFall();
            continue;
        case FrameEnd::Continue:
            break;
        }
        pacedDelay(gameState().frameDelayMs, [] { return fallReplaced; });
    }
}

} // namespace

void dropCharacter()
{
    beginFall();
    if (loopActive)
        return;
    loopActive = true;
    runFalls();
    loopActive = false;
}

bool fallInProgress()
{
    return loopActive;
}
