#include "game_handlers.h"

#include "app/announcer.h"
#include "app/answer_box.h"
#include "app/control_operations.h"
#include "app/drop_canvas.h"
#include "app/game_window.h"
#include "app/key_codes.h"
#include "drop_loop.h"
#include "game_record.h"
#include "game_state.h"
#include "platform/random.h"
#include "text/gbk.h"
#include "text/number_text.h"
#include "text_pinyin.h"

namespace {

constexpr int startFrameDelayMs = 100;
constexpr int speedTimerPeriodMs = 100;
constexpr int fallFontPoints = 32;
constexpr std::int32_t positionSeed = 9999;

} // namespace

std::int32_t nextFrameDelay(std::int32_t frameDelayMs)
{
    return frameDelayMs != 1 ? frameDelayMs - 1 : 1;
}

void onWindowCreated()
{
    seedRandom(positionSeed);
}

void onStartClicked()
{
    GameControls& controls = gameControls();
    GameState& state = gameState();
    setEditText(controls.recordBox, recordResetText());
    setFocus(controls.answerBox);
    // What the input method still holds from before (a composition left open
    // when the last game ended, or one the player erased, which Qt may have
    // committed into the box as the click took the focus) neither carries
    // into this game nor counts as its answer. No key of this game has
    // reached the box yet.
    dropComposition(controls.answerBox);
    setEditText(controls.answerBox, "");
    state.dropY = 0;
    state.correctCount = 0;
    state.skippedCount = 0;
    state.totalSeconds = 0.0;
    state.frameDelayMs = startFrameDelayMs;
    setCanvasFontSize(controls.dropCanvas, fallFontPoints);
    setTimerPeriod(controls.speedTimer, speedTimerPeriodMs);
    state.running = 1;
    dropCharacter();
}

void onSpeedTimer()
{
    GameState& state = gameState();
    state.frameDelayMs = nextFrameDelay(state.frameDelayMs);
    setLabelCaption(gameControls().speedLabel, concatTexts("当前速度："_gbk, intToText(state.frameDelayMs)));
}

bool onAnswerKeyDown(int keyCode, int /*modifiers*/)
{
    GameControls& controls = gameControls();
    GameState& state = gameState();
    // Enter outside a game would log a skip of no character, or revive a
    // finished game, so it only skips while a character is falling.
    if (keyCode == virtualKeyEnter && fallInProgress() && state.running == 1) {
        const Text pinyin = pinyinOfText(state.currentChar);
        const Text entry = skipEntry(state.currentChar, pinyin);
        appendEditText(controls.recordBox, {entry});
        announce(controls.announcer, entry);
        ++state.skippedCount;
        setEditFirstLine(controls.recordBox, recordAfterSkip(getEditFirstLine(controls.recordBox), state.skippedCount));
        dropCharacter();
        // The box would take Enter as the end of an edit and commit what the
        // input method still holds, an erased composition included.
        return false;
    }
    if (keyCode == virtualKeyEnd) {
        state.running = 0;
        setTimerPeriod(controls.speedTimer, 0);
        return false;
    }
    return true;
}

void onProgramExit()
{
    gameState().currentChar = Text();
}
