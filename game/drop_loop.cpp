#include "drop_loop.h"

#include "app/control_services.h"
#include "app/drop_canvas.h"
#include "app/game_window.h"
#include "game_record.h"
#include "game_state.h"
#include "platform/random.h"
#include "platform/tick_clock.h"
#include "random_characters.h"
#include "text/text_ops.h"

namespace {

constexpr int positionMargin = 50;     // keeps a 32-point character inside the canvas
constexpr int bottomBand = 32;
constexpr double bottomTolerance = 0.0000001;
constexpr int summaryX = 10;
constexpr int summaryY = 10;
constexpr int summaryFontPoints = 10;

// The loop runs falls one after another, so a game of any length keeps a
// fixed stack depth. A fall requested while one is in progress (a correct
// answer, Enter, Start) replaces it at the next turn of the loop.
bool loopActive = false;
bool newFallRequested = false;

enum class FallEnd { GameOver, Replaced, OutOfFrames };

void drawSummary()
{
    GameControls& controls = gameControls();
    const GameState& state = gameState();
    clearCanvas(controls.画板1);
    setWritePosition(controls.画板1, summaryX, summaryY);
    setCanvasFontSize(controls.画板1, summaryFontPoints);
    writeText(controls.画板1, summaryText(state.correctCount, state.skippedCount, state.totalSeconds));
}

void takeCorrectAnswer(std::uint32_t startTick)
{
    GameControls& controls = gameControls();
    GameState& state = gameState();
    const auto endTick = static_cast<std::uint32_t>(tickCount());
    setEditText(controls.编辑框1, "");
    ++state.correctCount;
    // Only the first line carries the counts; the entries never match its figures.
    setEditFirstLine(controls.编辑框2, recordAfterCorrect(getEditFirstLine(controls.编辑框2), state.correctCount));
    // The unsigned difference stays right when the counter passes 2^31 or wraps.
    state.lastSeconds = static_cast<double>(endTick - startTick) / 1000.0;
    state.totalSeconds += state.lastSeconds;
    appendEditText(controls.编辑框2, {correctEntry(state.currentChar, state.lastSeconds)});
}

FallEnd runFall()
{
    GameControls& controls = gameControls();
    GameState& state = gameState();
    DropCanvas* canvas = controls.画板1;

    clearCanvas(canvas);
    const int x = randomInRange(2, static_cast<std::int32_t>(
                                       realToInteger(getControlWidth(canvas) - double(positionMargin))));
    state.dropY = 0;
    state.currentChar = makeRandomCharacters(1);
    const auto startTick = static_cast<std::uint32_t>(tickCount());
    const int frameLimit = getControlHeight(canvas);

    for (int frame = 0; frame < frameLimit; ++frame) {
        clearCanvas(canvas);
        ++state.dropY;
        setWritePosition(canvas, x, state.dropY);
        writeText(canvas, state.currentChar);
        const double belowBand = state.dropY - (getControlHeight(canvas) - double(bottomBand));
        if (belowBand > bottomTolerance || state.running != 1) {
            drawSummary();
            return FallEnd::GameOver;
        }
        if (compareTexts(getEditText(controls.编辑框1), state.currentChar) == 0) {
            takeCorrectAnswer(startTick);
            return FallEnd::Replaced;
        }
        setEditText(controls.编辑框1, "");
        pacedDelay(state.frameDelayMs, [] { return newFallRequested; });
        if (newFallRequested)
            return FallEnd::Replaced;
    }
    return FallEnd::OutOfFrames;
}

} // namespace

void dropCharacter()
{
    newFallRequested = true;
    if (loopActive)
        return;
    loopActive = true;
    while (newFallRequested) {
        newFallRequested = false;
        if (runFall() == FallEnd::Replaced)
            newFallRequested = true;
    }
    loopActive = false;
}

bool fallInProgress()
{
    return loopActive;
}
