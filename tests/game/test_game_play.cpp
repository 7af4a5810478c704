// Whole games played as a player plays them: a click on the start button, keys
// and input-method commits in the answer box, on a virtual clock, so hundreds of
// frames run in milliseconds with the real pacing rule.
#include <QLabel>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#include <iconv.h>
#endif

#include "app/announcer.h"
#include "game/drop_loop.h"
#include "game/game_record.h"
#include "game/text_pinyin.h"
#include "platform/timestamp_counter.h"
#include "support/game_player.h"
#include "text/gbk.h"
#include "text/number_text.h"

namespace {

// Every descriptor this process opens, counted on the way to the C library.
int iconvOpens = 0;

} // namespace

#ifndef Q_OS_WIN
// Defined in the test program itself, this iconv_open is found before the C library's when the
// program's calls are resolved, so it counts each opening and then hands the call on to the
// library's own definition.
extern "C" iconv_t iconv_open(const char* to, const char* from)
{
    ++iconvOpens;
    using Open = iconv_t (*)(const char*, const char*);
    // RTLD_NEXT looks up the next iconv_open in symbol lookup order after this one, which is the C
    // library's; the lookup is repeated on each call.
    const auto open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "iconv_open"));
    return open(to, from);
}
#endif

namespace {

// Rows of the image that hold any lit pixel, as [first, last]; (-1, -1) when none.
std::pair<int, int> inkRows(const QImage& image)
{
    // Both start at -1, so an image with no pixel brighter than gray 128 gives (-1, -1).
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 128) {
                // Only the first row with ink sets first, while last moves on with every row that
                // has ink, so it ends at the lowest one.
                if (first < 0)
                    first = y;
                last = y;
                // One lit pixel is enough to count the row, so the rest of the row is skipped.
                break;
            }
    return {first, last};
}

// Counts the presses of one key that reach a widget.
class KeyPressCount : public QObject {
public:
    // As an event filter the counter sees each event before the widget handles it, so it counts
    // only presses that are actually delivered to this widget; presses stopped on the way never
    // show up here.
    KeyPressCount(QWidget* widget, int key) : key_(key) { widget->installEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_)
            ++count;
        // Returning false lets every event go on to the widget, so counting does not change what
        // the box does with the key.
        return false;
    }

private:
    int key_;
};

} // namespace

using namespace player;

// Each test drives one game through callbacks run at each frame and reads the outcome right after
// clickStart, so every callback has to end the game itself with End or let the character reach the
// bottom.
class TestGamePlay : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualGame> game_;

    static QString speedCaption() { return controls().speedLabel->text(); }

private slots:
    // A new game for each test, and the wait for an active window makes sure the key presses that
    // follow go to the focused widget.
    void init()
    {
        game_ = std::make_unique<VirtualGame>();
        QVERIFY(QTest::qWaitForWindowActive(gameWindow()));
    }

    // Freeing the game here means the next test's init starts from a new record, clock and window.
    void cleanup() { game_.reset(); }

    void startResetsTheGameAndDropsFromTheTop()
    {
        Text recordAtFirstFrame;
        QString shownAtFirstFrame;
        Text fallingAtFirstFrame;
        QWidget* focusAtFirstFrame = nullptr;
        std::vector<int> drops;
        // Runs once per reported frame; the End pressed at dropY 5 still leads to one more drawn
        // frame, but that frame is not reported here, so drops stops at 5.
        game_->onFrame = [&] {
            const GameState& state = gameState();
            drops.push_back(state.dropY);
            if (drops.size() == 1) {
                recordAtFirstFrame = record();
                shownAtFirstFrame = controls().dropCanvas->accessibleDescription();
                fallingAtFirstFrame = state.currentChar;
                focusAtFirstFrame = QApplication::focusWidget();
            }
            if (state.dropY == 5)
                pressKey(Qt::Key_End);
        };
        clickStart();

        QCOMPARE(recordAtFirstFrame, recordResetText());
        QCOMPARE(shownAtFirstFrame, qStringFromGbk(fallingAtFirstFrame));
        QCOMPARE(focusAtFirstFrame, static_cast<QWidget*>(controls().answerBox));
        QCOMPARE(drops, (std::vector<int>{1, 2, 3, 4, 5}));
        const Text& character = gameState().currentChar;
        // Two bytes of GBK, each checked to lie in 0xB0–0xDA.
        QCOMPARE(character.size(), 2u);
        for (unsigned char byte : character)
            QVERIFY(byte >= 0xB0 && byte <= 0xDA);
    }

    void endStopsAtTheNextFrameWithTheSummary()
    {
        game_->onFrame = [&] {
            if (gameState().dropY == 5)
                pressKey(Qt::Key_End);
        };
        clickStart();

        // The frame after End still draws one pixel lower, then the summary.
        QCOMPARE(gameState().dropY, 6);
        // After End, running is 0, the speed timer has stopped and no fall is left, which sets End
        // apart from an end at the bottom.
        QCOMPARE(gameState().running, 0);
        QVERIFY(!controls().speedTimer->isActive());
        QVERIFY(!fallInProgress());
        QCOMPARE(record(), recordResetText());
        // The summary's ink has to start between rows 10 and 29 and end above row 120.
        const auto [top, bottom] = inkRows(canvasImage());
        QVERIFY2(top >= 10 && top < 30, qPrintable(QString::number(top)));
        QVERIFY2(bottom < 120, qPrintable(QString::number(bottom)));
        QCOMPARE(controls().dropCanvas->accessibleDescription(), qStringFromGbk(summaryText(0, 0, 0.0)));
    }

    void correctCommitIsLoggedAndTheNextCharacterStartsAtTheTop()
    {
        Text answered;
        std::vector<int> drops;
        std::vector<std::uint32_t> times;
        QImage afterAnswer;
        game_->onFrame = [&] {
            GameState& state = gameState();
            drops.push_back(state.dropY);
            times.push_back(game_->time());
            // The commit lands during frame 20's delay, so frame 21 checks it and draws the next
            // character at dropY 1 at once; the 22nd frame is then that character at dropY 2.
            if (answered.empty() && state.dropY == 20) {
                answered = state.currentChar;
                commitGbk(answered);
            } else if (!answered.empty() && drops.size() == 22) {
                afterAnswer = canvasImage();
                // By the next character's second frame the committed answer has been cleared from
                // the box.
                QCOMPARE(getEditText(controls().answerBox), Text());
                pressKey(Qt::Key_End);
            }
        };
        clickStart();

        // Checked at frame 21; the next character is drawn at dropY 1 at once.
        QCOMPARE(drops.at(20), 1);
        QCOMPARE(drops.at(21), 2);
        const auto [top, bottom] = inkRows(afterAnswer);
        // The new character's ink lies near the top, which shows the fall began again from dropY
        // 1.
        QVERIFY2(top >= 0 && top < 20, qPrintable(QString::number(top)));
        QVERIFY(bottom < 60);

        const GameState& state = gameState();
        QCOMPARE(state.correctCount, 1);
        // From the start click to frame 21, which the 20th delay's end begins.
        const double seconds = (times.at(19) - 1000) / 1000.0;
        QVERIFY(seconds > 1.5 && seconds < 2.1);
        // QCOMPARE compares doubles fuzzily; with one answer, the last time and the total time are
        // the same value.
        QCOMPARE(state.lastSeconds, seconds);
        QCOMPARE(state.totalSeconds, seconds);
        const std::vector<Text> lines = recordLines();
        // A header, the start banner, and then four lines for the one answer: character, result,
        // time taken and a 30-dash rule.
        QCOMPARE(lines.size(), 6u);
        QCOMPARE(lines[0], "游戏记录：答对【1】个字，跳过【0】个字"_gbk);
        QCOMPARE(lines[1], "-----------游戏开始-----------"_gbk);
        QCOMPARE(lines[2], concatTexts("汉字：【"_gbk, answered, "】"_gbk));
        QCOMPARE(lines[3], "结果：答对"_gbk);
        QCOMPARE(lines[4], concatTexts("耗时："_gbk, realToText(seconds)));
        QCOMPARE(lines[5], Text(30, '-'));
    }

    // A screen reader speaks the description changes of the focused answer box:
    // one change per new character, per skip (with the next character), per
    // correct answer (with the next character) and for the summary.
    void aScreenReaderHearsTheGameThroughTheAnswerBox()
    {
        std::vector<Text> falling;
        QStringList told;
        // The connection is kept so it can be cut before the locals it captures go out of scope.
        const QMetaObject::Connection listening =
            QObject::connect(controls().announcer, &Announcer::told, [&](const QString& news) { told.append(news); });
        // Each character is handled once, at dropY 3: the first is skipped, the second answered
        // and the third ends the game.
        game_->onFrame = [&] {
            const GameState& state = gameState();
            if (state.dropY != 3)
                return;
            falling.push_back(state.currentChar);
            if (falling.size() == 1)
                pressKey(Qt::Key_Return);
            else if (falling.size() == 2)
                commitGbk(state.currentChar);
            else
                pressKey(Qt::Key_End);
        };
        clickStart();
        // Lets any announcement still waiting in the event queue arrive before the listener is
        // cut.
        QCoreApplication::processEvents();
        QObject::disconnect(listening);

        QCOMPARE(falling.size(), 3u);
        const GameState& state = gameState();
        // Four announcements in order: the first character, its skip with pinyin and the next
        // character, the correct answer with the third character, and the summary with its CRLF
        // line ends turned into plain newlines, since the canvas description keeps CRLF.
        const QStringList expected = {
            qStringFromGbk(falling[0]),
            qStringFromGbk(concatTexts("汉字：【"_gbk, falling[0], "】\n结果：跳过\n拼音："_gbk,
                                       pinyinOfText(falling[0]), "\n"_gbk, falling[1])),
            qStringFromGbk(concatTexts("答对\n"_gbk, falling[2])),
            qStringFromGbk(summaryText(state.correctCount, state.skippedCount, state.totalSeconds))
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
        };
        QCOMPARE(told, expected);
    }

    void anythingElseInTheBoxIsGoneAtTheNextFrame_data()
    {
        QTest::addColumn<bool>("latinLetter");
        QTest::newRow("a wrong character") << false;
        QTest::newRow("a Latin letter") << true;
    }

    void anythingElseInTheBoxIsGoneAtTheNextFrame()
    {
        QFETCH(bool, latinLetter);
        bool typedOnce = false;
        QString boxBeforeCheck;
        QString boxAfterCheck;
        game_->onFrame = [&] {
            const GameState& state = gameState();
            // typedOnce makes sure the wrong entry is made only once, even if a later character
            // also passes dropY 3.
            if (state.dropY == 3 && !typedOnce) {
                typedOnce = true;
                // A character that differs from the falling one in its trail byte.
                Text wrong = state.currentChar;
                // Swapping the trail byte between 0xB0 and 0xB1 gives a character that never
                // matches the falling one.
                wrong[1] = static_cast<char>(wrong[1] == '\xB0' ? 0xB1 : 0xB0);
                if (latinLetter)
                    pressKey(Qt::Key_A);
                else
                    commitGbk(wrong);
                // Read at once, before the next frame's check, so it shows the entry really
                // reached the box.
                boxBeforeCheck = controls().answerBox->text();
            } else if (state.dropY == 4) {
                // By the next frame the entry has been emptied without being counted or written to
                // the record.
                boxAfterCheck = controls().answerBox->text();
                pressKey(Qt::Key_End);
            }
        };
        clickStart();

        QVERIFY(!boxBeforeCheck.isEmpty());
        QCOMPARE(boxAfterCheck, QString());
        QCOMPARE(gameState().correctCount, 0);
        QCOMPARE(record(), recordResetText());
    }

    void enterSkipsWithThePinyinAndCountsTheSkip()
    {
        Text skipped;
        std::vector<int> drops;
        game_->onFrame = [&] {
            GameState& state = gameState();
            drops.push_back(state.dropY);
            // Once skipped is set, the first branch cannot fire again, so the dropY 3 of the
            // following character is what ends the game.
            if (skipped.empty() && state.dropY == 7) {
                skipped = state.currentChar;
                pressKey(Qt::Key_Return);
            } else if (!skipped.empty() && state.dropY == 3) {
                pressKey(Qt::Key_End);
            }
        };
        clickStart();

        // The skip starts the next character at once, without the rest of the delay.
        QCOMPARE(drops, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2, 3}));
        QCOMPARE(gameState().skippedCount, 1);
        const std::vector<Text> lines = recordLines();
        QCOMPARE(lines.size(), 6u);
        QCOMPARE(lines[0], "游戏记录：答对【0】个字，跳过【1】个字"_gbk);
        QCOMPARE(lines[2], concatTexts("汉字：【"_gbk, skipped, "】"_gbk));
        QCOMPARE(lines[3], "结果：跳过"_gbk);
        QCOMPARE(lines[4], concatTexts("拼音："_gbk, pinyinOfText(skipped)));
        QCOMPARE(lines[5], Text(30, '-'));
        // An empty pinyin is accepted only for these three characters.
        QVERIFY(!pinyinOfText(skipped).empty() || skipped == "丶"_gbk || skipped == "匚"_gbk
                || skipped == "刂"_gbk);
    }

    void keysInOneEventPassActOnTheFallTheyFind_data()
    {
        QTest::addColumn<bool>("startFirst");
        QTest::newRow("Enter twice") << false;
        QTest::newRow("Start, then Enter") << true;
    }

    // A fast double Enter, or Start and Enter, arrive in one event pass: the
    // second one must see the fall the first one began, not the abandoned one.
    void keysInOneEventPassActOnTheFallTheyFind()
    {
        QFETCH(bool, startFirst);
        // A counter that moves on at every reading: consecutive characters differ.
        std::uint32_t counter = 12345;
        // Each reading adds 7919, wrapping modulo 2^32, so no two falls read the same value.
        setTimestampCounterSource([&counter] { return counter += 7919; });
        Text abandoned;
        std::vector<Text> fallsAfterPass;
        game_->onFrame = [&] {
            const GameState& state = gameState();
            if (abandoned.empty() && state.dropY == 4) {
                abandoned = state.currentChar;
                if (startFirst)
                    postStartClick();
                else
                    postKey(Qt::Key_Return, QStringLiteral("\r"));
                postKey(Qt::Key_Return, QStringLiteral("\r"));
            } else if (!abandoned.empty() && fallsAfterPass.empty()) {
                // The first frame after that pass shows the fall that went on; End is pressed on
                // it.
                fallsAfterPass.push_back(state.currentChar);
                pressKey(Qt::Key_End);
            }
        };
        clickStart();
        setTimestampCounterSource({});

        const std::vector<Text> skipped = skippedCharacters();
        // Start then Enter: the click begins a new game with fresh counts and Enter skips its
        // first character, giving 1; two Enters skip the abandoned character and then the one
        // after it, giving 2.
        QCOMPARE(gameState().skippedCount, startFirst ? 1 : 2);
        QCOMPARE(skipped.size(), std::size_t(startFirst ? 1 : 2));
        if (!startFirst)
            QCOMPARE(skipped[0], abandoned);
        // The last skip is of a character that fell after the abandoned one,
        // and the fall it began is the one that went on.
        QVERIFY(skipped.back() != abandoned);
        // The last skip began a new fall rather than skipping the fall that carried on.
        QVERIFY(skipped.back() != fallsAfterPass.at(0));
        if (!startFirst)
            QVERIFY(skipped[0] != skipped[1]);
        // The surviving fall was reported at dropY 1, and End allows one more frame, which leaves
        // dropY at 2.
        QCOMPARE(gameState().dropY, 2);
    }

    void enterOutsideAGameDoesNothing()
    {
        // Before the first game.
        controls().answerBox->setFocus();
        pressKey(Qt::Key_Return);
        QCOMPARE(gameState().skippedCount, 0);
        QVERIFY(!fallInProgress());
        // Before any game the record holds only the zero-count header; the reset text appears only
        // once a game has started.
        QCOMPARE(record(), "游戏记录：答对【0】个字，跳过【0】个字"_gbk);

        // After End.
        game_->onFrame = [&] {
            if (gameState().dropY == 2)
                pressKey(Qt::Key_End);
        };
        clickStart();
        const QImage summary = canvasImage();
        // With no callback set, frames that still ran would go unobserved, so the pixel comparison
        // below is what shows nothing was drawn.
        game_->onFrame = nullptr;
        pressKey(Qt::Key_Return);
        QCOMPARE(gameState().skippedCount, 0);
        QCOMPARE(record(), recordResetText());
        // The canvas must still match the summary pixel for pixel.
        QCOMPARE(canvasImage(), summary);
    }

    void theBottomBandEndsTheGameAndTheLastCheckIsAtFrame440()
    {
        game_->onFrame = [&] {
            // Committed during the delay after frame 440: never checked.
            if (gameState().dropY == 440)
                commitGbk(gameState().currentChar);
        };
        clickStart();

        QCOMPARE(gameState().dropY, 441);
        QCOMPARE(gameState().correctCount, 0);
        // running stays 1 after an end at the bottom, unlike the 0 left after End.
        QCOMPARE(gameState().running, 1);
        // The speed timer goes on after a game that ended at the bottom.
        QVERIFY(controls().speedTimer->isActive());
        QCOMPARE(speedCaption(), QString::fromUtf8("当前速度：1"));
        const auto [top, bottom] = inkRows(canvasImage());
        QVERIFY(top >= 10 && bottom < 120);
        // The summary shown on the canvas uses CRLF line ends.
        QCOMPARE(controls().dropCanvas->accessibleDescription(),
                 QString::fromUtf8("本次游戏结束,你的成绩如下\r\n答对:0个字 | 跳过:0个字\r\n总耗时:0s\r\n平均耗时:0s/字"));
    }

    void theSpeedLabelCountsDownFrom99To1()
    {
        QCOMPARE(speedCaption(), QString::fromUtf8("当前速度："));
        std::vector<QString> captions;
        int framesAtTopSpeed = 0;
        game_->onFrame = [&] {
            // A caption is recorded only when it differs from the last one recorded, so captions
            // lists each distinct value once, in order.
            if (captions.empty() || captions.back() != speedCaption())
                captions.push_back(speedCaption());
            // Twenty frames at a 1 ms delay show the label has reached its lowest value before End
            // is pressed.
            if (gameState().frameDelayMs == 1 && ++framesAtTopSpeed == 20)
                pressKey(Qt::Key_End);
        };
        clickStart();

        QCOMPARE(captions.front(), QString::fromUtf8("当前速度："));
        QCOMPARE(captions.at(1), QString::fromUtf8("当前速度：99"));
        QCOMPARE(captions.back(), QString::fromUtf8("当前速度：1"));
        // 100 captions: the bare one shown before the first frame, followed by each of 99 down to
        // 1.
        QCOMPARE(captions.size(), 100u);
        // After End the label keeps its last value and the timer is stopped.
        QVERIFY(!controls().speedTimer->isActive());
        QCOMPARE(speedCaption(), QString::fromUtf8("当前速度：1"));
    }

    void startDuringAGameBeginsANewOne_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::newRow("one click") << 1;
        QTest::newRow("twice in quick succession") << 2;
    }

    void startDuringAGameBeginsANewOne()
    {
        QFETCH(int, clicks);
        std::vector<int> drops;
        bool restarted = false;
        game_->onFrame = [&] {
            GameState& state = gameState();
            drops.push_back(state.dropY);
            // The commit, the Enter and the click or clicks all happen in one callback, and the
            // restart must throw away both the answer and the skip.
            if (!restarted && state.dropY == 30) {
                restarted = true;
                commitGbk(state.currentChar);
                pressKey(Qt::Key_Return);
                for (int i = 0; i < clicks; ++i)
                    clickStart();
            } else if (restarted && state.dropY == 4) {
                pressKey(Qt::Key_End);
            }
        };
        clickStart();

        std::vector<int> expected;
        for (int y = 1; y <= 30; ++y)
            expected.push_back(y);
        // The new game starts again from dropY 1 straight after frame 30.
        expected.insert(expected.end(), {1, 2, 3, 4});
        QCOMPARE(drops, expected);
        QCOMPARE(record(), recordResetText());
        QCOMPARE(gameState().correctCount, 0);
        QCOMPARE(gameState().skippedCount, 0);
    }

    void aPreeditSurvivesTheFramesAndItsCommitCounts()
    {
        QImage emptyBox;
        QImage composing;
        game_->onFrame = [&] {
            GameState& state = gameState();
            if (state.dropY == 2) {
                emptyBox = controls().answerBox->grab().toImage();
                // A preedit-only event with no attributes opens a composition without committing
                // any text.
                QInputMethodEvent preedit(QStringLiteral("zhong"), {});
                QCoreApplication::sendEvent(controls().answerBox, &preedit);
            } else if (state.dropY == 40) {
                composing = controls().answerBox->grab().toImage();
                commitGbk(state.currentChar);
            } else if (state.correctCount == 1) {
                pressKey(Qt::Key_End);
            }
        };
        clickStart();

        QVERIFY(!composing.isNull());
        // Comparing the grabbed images shows the composition was still visible after 38 frames of
        // per-frame emptying.
        QVERIFY2(composing != emptyBox, "the composition was dropped by the per-frame emptying");
        QCOMPARE(gameState().correctCount, 1);
    }

    // Qt's line edit commits whatever the input method still holds when it
    // handles Enter, so Enter and End stop at the game once it has acted on
    // them; every other key goes on to the box.
    void keysTheGameActsOnDoNotReachTheBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("inGame");
        QTest::addColumn<bool>("reachesBox");
        QTest::newRow("Enter that skips") << int(Qt::Key_Return) << true << false;
        QTest::newRow("keypad Enter that skips") << int(Qt::Key_Enter) << true << false;
        QTest::newRow("End that stops the game") << int(Qt::Key_End) << true << false;
        // End outside a game stops the speed timer and is held back from the box as well.
        QTest::newRow("End outside a game, which stops the timer") << int(Qt::Key_End) << false << false;
        QTest::newRow("Enter outside a game, which skips nothing") << int(Qt::Key_Return) << false << true;
        QTest::newRow("a letter during a game") << int(Qt::Key_A) << true << true;
        QTest::newRow("Home during a game") << int(Qt::Key_Home) << true << true;
        QTest::newRow("BackSpace during a game") << int(Qt::Key_Backspace) << true << true;
    }

    void keysTheGameActsOnDoNotReachTheBox()
    {
        QFETCH(int, key);
        QFETCH(bool, inGame);
        QFETCH(bool, reachesBox);
        // Created before the game starts, so presses during the game are counted too.
        KeyPressCount reached(controls().answerBox, key);
        if (inGame) {
            int frames = 0;
            game_->onFrame = [&] {
                ++frames;
                // The key is pressed on the third frame and End on the sixth, so the game is
                // always stopped by End.
                if (frames == 3)
                    pressKey(Qt::Key(key));
                else if (frames == 6)
                    pressKey(Qt::Key_End);
            };
            clickStart();
            QVERIFY(!fallInProgress());
        } else {
            controls().answerBox->setFocus();
            pressKey(Qt::Key(key));
        }

        QCOMPARE(reached.count, reachesBox ? 1 : 0);
        // Only Enter during a game counts as a skip.
        const bool skips = inGame && (key == Qt::Key_Return || key == Qt::Key_Enter);
        QCOMPARE(gameState().skippedCount, skips ? 1 : 0);
    }

    // When the focus leaves the answer box for the start button, Qt commits
    // what the input method holds (a composition left open at the end of the
    // last game, or the memory of one the player erased) into the box.
    void whatTheStartClickCommitsDoesNotCount()
    {
        // The same reading every time: every fall draws the same character.
        setTimestampCounterSource([] { return std::uint32_t(0x9E3779B9u); });
        std::vector<Text> falling;
        game_->onFrame = [&] {
            if (gameState().dropY == 2) {
                falling.push_back(gameState().currentChar);
                pressKey(Qt::Key_End);
            }
        };
        clickStart();
        QCOMPARE(falling.size(), 1u);
        const QMetaObject::Connection press =
            connect(controls().startButton, &QPushButton::pressed, [&] { commitGbk(falling.at(0)); });
        clickStart();
        disconnect(press);
        // Removing the source here keeps later tests on the usual counter.
        setTimestampCounterSource({});

        QCOMPARE(falling.size(), 2u);
        // Equal characters confirm that the constant reading kept the commit a correct one.
        QCOMPARE(falling.at(1), falling.at(0));
        QCOMPARE(gameState().correctCount, 0);
        QCOMPARE(record(), recordResetText());
        QCOMPARE(getEditText(controls().answerBox), Text());
    }

    void aCompositionLeftOpenDoesNotCarryIntoTheNextGame()
    {
        // The caret rectangle moves while preedit text is shown, which makes it a sign that a
        // composition is open.
        const auto caret = [] { return controls().answerBox->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
        QRect emptyCaret;
        game_->onFrame = [&] {
            // emptyCaret is taken only once, before the composition is opened.
            if (gameState().dropY == 2 && emptyCaret.isNull()) {
                emptyCaret = caret();
                QInputMethodEvent preedit(QStringLiteral("shi"), {});
                QCoreApplication::sendEvent(controls().answerBox, &preedit);
            }
        };
        // The character reaches the bottom with the composition open.
        clickStart();
        QVERIFY(!fallInProgress());
        // The composition is still open after the fall ended at the bottom.
        QVERIFY(caret() != emptyCaret);

        QRect caretAtStart;
        game_->onFrame = [&] {
            if (caretAtStart.isNull())
                caretAtStart = caret();
            // End is pressed on every frame, but only the first press matters because the game
            // stops.
            pressKey(Qt::Key_End);
        };
        clickStart();
        // At the new game's first frame the caret is back where it was for an empty box, so the
        // composition was closed.
        QCOMPARE(caretAtStart, emptyCaret);
        QCOMPARE(getEditText(controls().answerBox), Text());
    }

    // The converters keep their descriptors: a game of hundreds of frames and
    // conversions opens iconv no more than once per direction in all.
    void aWholeGameOpensTheConverterOncePerDirection()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows' code page conversion keeps no descriptor to open");
#endif
        // Ten characters, each handled at dropY 20, answered and skipped in turn; the tenth ends
        // the game, so nine are counted.
        int done = 0;
        game_->onFrame = [&] {
            GameState& state = gameState();
            if (state.dropY != 20)
                return;
            if (++done == 10)
                pressKey(Qt::Key_End);
            else if (done % 2 == 1)
                commitGbk(state.currentChar);
            else
                pressKey(Qt::Key_Return);
        };
        clickStart();

        QCOMPARE(gameState().correctCount + gameState().skippedCount, 9);
        // iconvOpens is never reset, so this limit also covers opens made by earlier tests in the
        // same run.
        QVERIFY2(iconvOpens <= 2, qPrintable(QString::number(iconvOpens)));
    }

    void aLongGameRunsInAFixedStackDepth()
    {
        // Alternating answers and skips: a design that nests one fall per
        // character would need thousands of stack levels here.
        constexpr int characters = 3000;
        int done = 0;
        game_->onFrame = [&] {
            GameState& state = gameState();
            if (state.dropY != 2)
                return;
            // After the 3000th character, End is pressed at the next character's dropY 2.
            if (done == characters) {
                pressKey(Qt::Key_End);
                return;
            }
            ++done;
            if (done % 2 == 1)
                commitGbk(state.currentChar);
            else
                pressKey(Qt::Key_Return);
        };
        clickStart();

        QCOMPARE(gameState().correctCount, characters / 2);
        QCOMPARE(gameState().skippedCount, characters / 2);
        const std::vector<Text> lines = recordLines();
        // Two header lines and four lines per character, for answers and skips alike.
        QCOMPARE(lines.size(), 2u + 4u * characters);
        QCOMPARE(lines[0], concatTexts("游戏记录：答对【"_gbk, intToText(characters / 2), "】个字，跳过【"_gbk,
                                       intToText(characters / 2), "】个字"_gbk));
    }

    void answerTimesSurviveTheCounterPassingItsHalfAndItsWrap_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::newRow("just below 2^31") << quint32(0x7FFFFF00u);
        QTest::newRow("just below 2^32") << quint32(0xFFFFFF00u);
    }

    void answerTimesSurviveTheCounterPassingItsHalfAndItsWrap()
    {
        QFETCH(quint32, start);
        // The virtual clock starts at the given value, so the answer time is measured across 2^31
        // or across the wrap to 0.
        game_->restartClock(start);
        std::uint32_t checkedAt = 0;
        game_->onFrame = [&] {
            GameState& state = gameState();
            if (state.correctCount == 0 && state.dropY == 10) {
                checkedAt = game_->time(); // frame 11, which checks the box, starts now
                commitGbk(state.currentChar);
            }
            else if (state.correctCount == 1)
                pressKey(Qt::Key_End);
        };
        clickStart();

        QCOMPARE(gameState().correctCount, 1);
        // The unsigned subtraction absorbs the wrap: starting at 0xFFFFFF00, a checkedAt of 0x2BC
        // gives 256 + 700 = 956 ms, or 0.956 seconds.
        const double seconds = (checkedAt - start) / 1000.0;
        QVERIFY(seconds > 0.5 && seconds < 1.0);
        QCOMPARE(gameState().lastSeconds, seconds);
    }
};

// Creates the application and runs each test slot in turn, with init before it and cleanup after
// it.
QTEST_MAIN(TestGamePlay)
#include "test_game_play.moc"
