// Bad input from the player: pastes and commits of long, mixed or unencodable
// text, key storms, minimising, and Esc or close in every phase of a game. The
// game never crashes and its record stays well formed. Games run on a virtual
// clock; the ways out run in a child process (this program started again).
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/answer_box.h"
#include "app/control_operations.h"
#include "app/drop_canvas.h"
#include "app/game_window.h"
#include "app/fatal_error_box.h"
#include "app/program_end.h"
#include "app/qt_text.h"
#include "app/record_box.h"
#include "app/speed_timer.h"
#include "game/drop_loop.h"
#include "game/game_handlers.h"
#include "program/game_wiring.h"
#include "game/game_record.h"
#include "game/game_state.h"
#include "support/game_player.h"
#include "text/gbk.h"
#include "text/number_text.h"

using namespace player;

namespace {

// True when text begins with prefix; if text is shorter, the compared part is shorter than prefix
// and the result is false.
bool startsWith(const Text& text, const Text& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The first line gives the state's counts, the start line follows, and every
// entry is four lines: as many correct and skip entries as counted.
void verifyRecordWellFormed()
{
    const GameState& state = gameState();
    const std::vector<Text> lines = recordLines();
    QCOMPARE(lines.at(0), concatTexts("游戏记录：答对【"_gbk, intToText(state.correctCount), "】个字，跳过【"_gbk,
                                      intToText(state.skippedCount), "】个字"_gbk));
    QCOMPARE(lines.at(1), "-----------游戏开始-----------"_gbk);
    // Each entry takes four lines after the two header lines: for example, 3 correct and 2 skipped
    // entries give 22 lines.
    QCOMPARE(lines.size() - 2, 4u * static_cast<unsigned>(state.correctCount + state.skippedCount));
    int correct = 0;
    int skipped = 0;
    for (std::size_t i = 2; i < lines.size(); i += 4) {
        QVERIFY(startsWith(lines[i], "汉字：【"_gbk));
        // The bracket frame must hold exactly one two-byte GBK character.
        QCOMPARE(lines[i].size(), "汉字：【】"_gbk.size() + 2);
        // The second line of an entry decides its kind; a correct entry has a time line and a skip
        // has a pinyin line.
        if (lines[i + 1] == "结果：答对"_gbk) {
            ++correct;
            QVERIFY(startsWith(lines[i + 2], "耗时："_gbk));
        } else {
            QCOMPARE(lines[i + 1], "结果：跳过"_gbk);
            ++skipped;
            QVERIFY(startsWith(lines[i + 2], "拼音："_gbk));
        }
        QCOMPARE(lines[i + 3], Text(30, '-'));
    }
    // The tallies must match the header's counts, so the number of lines matching is not enough on
    // its own.
    QCOMPARE(correct, state.correctCount);
    QCOMPARE(skipped, state.skippedCount);
}

QWindow* window()
{
    // Key events are simulated on the window handle, so holdKey depends on the game window being
    // shown.
    return gameWindow()->windowHandle();
}

// A held key: presses marked as auto-repeat, then one release.
void holdKey(Qt::Key key, const QString& text, int presses)
{
    // Only the first press is a plain press; the rest carry the auto-repeat flag. With 20 presses
    // that is one press and 19 repeats, then a single release.
    for (int i = 0; i < presses; ++i)
        QTest::simulateEvent(window(), true, key, Qt::NoModifier, text, i > 0);
    QTest::simulateEvent(window(), false, key, Qt::NoModifier, text, false);
}

// The child's ways through a game, one step per check of the watcher; the last
// step ends the program as the player would.
using Step = std::function<bool()>;

bool falling()
{
    // The step holds until a fall is running and its drop has reached 3, so the following step
    // acts during the fall.
    return fallInProgress() && gameState().dropY >= 3;
}

std::vector<Step> phaseSteps(const QByteArray& phase)
{
    const Step start = [] {
        // The click is queued to the event loop instead of made inside the watcher's slot; the
        // step counts as done at once.
        QTimer::singleShot(0, [] { clickStart(); });
        return true;
    };
    if (phase == "idle")
        return {};
    if (phase == "falling")
        return {start, falling};
    if (phase == "composing")
        return {start, falling, [] {
                    // A preedit event leaves "zhong" composing in the answer box without
                    // committing it.
                    QInputMethodEvent preedit(QStringLiteral("zhong"), {});
                    QCoreApplication::sendEvent(controls().answerBox, &preedit);
                    return true;
                }};
    if (phase == "skipping")
        return {start, falling, [] {
                    holdKey(Qt::Key_Return, QStringLiteral("\r"), 20);
                    return true;
                }};
    if (phase == "game over")
        return {start, falling, [] {
                    // End followed by a wait for the fall to stop, so the way out comes after game
                    // over.
                    pressKey(Qt::Key_End);
                    return true;
                },
                [] { return !fallInProgress(); }};
    if (phase == "minimised")
        return {start, falling, [] {
                    gameWindow()->showMinimized();
                    return true;
                }};
    return {[] { return false; }};
}

// The parent expects standard output to be exactly this marker, so this exit routine must run and
// runEventLoop must not return.
void sayExit()
{
    std::printf("exit routines;");
}

// The child: the game as the program starts it, ended by Esc or a close once
// the phase is reached.
int runScenario(int argc, char** argv, const QByteArray& phase, const QByteArray& way)
{
    routeFatalErrorsToReport();
    QApplication application(argc, argv);
    registerExitRoutine(onProgramExit);
    registerExitRoutine(sayExit);
    // Wires the handlers as the program does; a close request ends the program with code 0.
    const std::unique_ptr<GameWindow> owner = loadGameWindow([](GameWindow& window) {
        connectGameHandlers(window);
        QObject::connect(&window, &GameWindow::closeRequested, [] { endProgram(0); });
    });
    // Exit code 99 tells the parent that the window never became active.
    if (!QTest::qWaitForWindowActive(gameWindow()))
        return 99;

    std::vector<Step> steps = phaseSteps(phase);
    steps.push_back([way] {
        if (way == "Esc")
            pressKey(Qt::Key_Escape);
        else
            gameWindow()->close();
        return true;
    });
    // Every 5 ms the watcher retries the current step and moves on only when it returns true;
    // after the last step it does nothing.
    std::size_t next = 0;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (next < steps.size() && steps[next]())
            ++next;
    });
    watcher.start();
    runEventLoop();
    // Reaching this line adds a second marker and fails the parent's output check.
    std::printf("loop returned;");
    return 0;
}

} // namespace

// Each test gets a fresh VirtualGame in init and drops it in cleanup. A test drives its game from
// onFrame, keyed on gameState().dropY, and the checks after clickStart read the state that the
// game left behind.
class TestRobustness : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualGame> game_;

private slots:
    void init()
    {
        game_ = std::make_unique<VirtualGame>();
        // Key events are only delivered reliably once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(gameWindow()));
    }

    void cleanup() { game_.reset(); }

    void badTextIntoTheAnswerBoxLeavesTheGameSound_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");
        // Whole GBK characters from the start, at most two bytes of them.
        QTest::addColumn<QString>("held");

        // Inputs are 100000 characters, a mix of ASCII, an emoji, a tab, full-width punctuation
        // and space, CR LF, and non-GBK letters, and a text with no GBK code. The held column
        // shows at most two bytes kept: mixed input keeps "a", because adding 中 would make three.
        const QString longHanzi = QString::fromUtf8("中国").repeated(50000);
        const QString mixed = QString::fromUtf8("a中😀b\t，　\r\n国€ñ\u0301");
        const QString unencodable = QString::fromUtf8("😀🀄한");
        const QString zhong = QString::fromUtf8("中");
        QTest::newRow("long paste") << longHanzi << true << zhong;
        QTest::newRow("mixed paste") << mixed << true << QStringLiteral("a");
        QTest::newRow("paste without a GBK code") << unencodable << true << QString();
        QTest::newRow("paste of line breaks only") << QStringLiteral("\r\n\r\n") << true << QString();
        QTest::newRow("long commit") << longHanzi << false << zhong;
        QTest::newRow("mixed commit") << mixed << false << QStringLiteral("a");
        QTest::newRow("commit without a GBK code") << unencodable << false << QString();
    }

    void badTextIntoTheAnswerBoxLeavesTheGameSound()
    {
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, held);
        // "unset" tells an input not yet made from one that left the box empty.
        QString heldAfterInput = QStringLiteral("unset");
        bool answered = false;
        game_->onFrame = [&] {
            GameState& state = gameState();
            // Input once at drop 3, a correct answer at drop 6, and End when the next character
            // reaches drop 3.
            if (state.dropY == 3 && heldAfterInput == QStringLiteral("unset")) {
                if (paste) {
                    QGuiApplication::clipboard()->setText(input);
                    pressKey(Qt::Key_V, Qt::ControlModifier);
                } else {
                    commit(input);
                }
                heldAfterInput = controls().answerBox->text();
            } else if (state.dropY == 6 && !answered) {
                answered = true;
                commitGbk(state.currentChar);
            } else if (answered && state.dropY == 3) {
                pressKey(Qt::Key_End);
            }
        };
        clickStart();

        QCOMPARE(heldAfterInput, held);
        QVERIFY(gameState().correctCount >= 1);
        QCOMPARE(gameState().running, 0);
        verifyRecordWellFormed();
    }

    void keyStormsLeaveTheRecordWellFormed_data()
    {
        QTest::addColumn<QByteArray>("storm");
        QTest::newRow("Enter held for 200 repeats") << QByteArray("enter");
        QTest::newRow("End held for 200 repeats") << QByteArray("end");
        QTest::newRow("Start clicked 50 times") << QByteArray("start");
        QTest::newRow("Enter and Start in turn, 50 times") << QByteArray("enter start");
        QTest::newRow("a correct commit, Enter, End and Start together") << QByteArray("mixed");
    }

    void keyStormsLeaveTheRecordWellFormed()
    {
        QFETCH(QByteArray, storm);
        // Stages: storms 0 runs the storm at drop 3, 1 answers at drop 5, and 2 presses End at the
        // next drop 3. Frames counts callbacks so that a game that never ends fails the check
        // below.
        int storms = 0;
        int frames = 0;
        game_->onFrame = [&] {
            GameState& state = gameState();
            ++frames;
            if (storms == 0 && state.dropY == 3) {
                ++storms;
                if (storm == "enter") {
                    holdKey(Qt::Key_Return, QStringLiteral("\r"), 200);
                } else if (storm == "end") {
                    holdKey(Qt::Key_End, QString(), 200);
                } else if (storm == "start") {
                    for (int i = 0; i < 50; ++i)
                        clickStart();
                } else if (storm == "enter start") {
                    for (int i = 0; i < 50; ++i) {
                        pressKey(Qt::Key_Return);
                        clickStart();
                    }
                } else {
                    commitGbk(state.currentChar);
                    pressKey(Qt::Key_Return);
                    pressKey(Qt::Key_End);
                    clickStart();
                }
            } else if (storms == 1 && state.dropY == 5) {
                // The game goes on after the storm: one more answer, then End.
                ++storms;
                commitGbk(state.currentChar);
            } else if (storms == 2 && state.dropY == 3) {
                pressKey(Qt::Key_End);
            }
        };
        clickStart();

        const GameState& state = gameState();
        QCOMPARE(state.running, 0);
        QVERIFY(!fallInProgress());
        QVERIFY(!controls().speedTimer->isActive());
        QVERIFY2(frames < 2000, "the game did not end");
        verifyRecordWellFormed();
        if (storm == "enter") {
            // Each of the 200 Enter events skipped a character, and the one answer after the storm
            // counted as correct.
            QCOMPARE(state.skippedCount, 200);
            QCOMPARE(state.correctCount, 1);
            // Each repeat skips the character the one before it began; a few
            // of 200 random characters may coincide, never most of them.
            const std::vector<Text> skipped = skippedCharacters();
            const std::set<Text> different(skipped.begin(), skipped.end());
            QVERIFY2(different.size() > 100, qPrintable(QString::number(different.size())));
        } else if (storm == "end") {
            // End ends the game during the storm: the record holds only the reset text, with no
            // entries, and the drop is left at 4.
            QCOMPARE(record(), recordResetText());
            QCOMPARE(state.dropY, 4);
        } else {
            // Every Start began a new game; only the answer after the storm is left.
            QCOMPARE(state.correctCount, 1);
            QCOMPARE(state.skippedCount, 0);
        }
    }

    // The summary's survival on the screen is the end-to-end test's: offscreen
    // a minimised window stays exposed.
    void minimisingMidFallKeepsTheGame()
    {
        bool minimisedDuringTheFall = false;
        game_->onFrame = [&] {
            GameState& state = gameState();
            // Minimise at drop 5, then process events so that isMinimized reflects the change;
            // restore at 10 and answer; press End when the next character reaches 3.
            if (state.correctCount == 0 && state.dropY == 5) {
                gameWindow()->showMinimized();
                QCoreApplication::processEvents();
                minimisedDuringTheFall = gameWindow()->isMinimized();
            } else if (state.correctCount == 0 && state.dropY == 10) {
                gameWindow()->showNormal();
                QCoreApplication::processEvents();
                commitGbk(state.currentChar);
            } else if (state.correctCount == 1 && state.dropY == 3) {
                pressKey(Qt::Key_End);
            }
        };
        clickStart();

        QVERIFY(minimisedDuringTheFall);
        QCOMPARE(gameState().correctCount, 1);
        verifyRecordWellFormed();
    }

    void escAndCloseEndTheProgramInEveryPhase_data()
    {
        QTest::addColumn<QByteArray>("phase");
        QTest::addColumn<QByteArray>("way");
        // Six phases times two ways gives 12 rows, each named like "idle, Esc".
        for (const char* phase : {"idle", "falling", "composing", "skipping", "game over", "minimised"})
            for (const char* way : {"Esc", "close"})
                QTest::addRow("%s, %s", phase, way) << QByteArray(phase) << QByteArray(way);
    }

    void escAndCloseEndTheProgramInEveryPhase()
    {
        QFETCH(QByteArray, phase);
        QFETCH(QByteArray, way);
        QProcess child;
        // The child is this executable started with --scenario, the phase and the way; main sends
        // it to runScenario.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--scenario"), QString::fromLatin1(phase), QString::fromLatin1(way)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        const QByteArray errors = child.readAllStandardError();
        // On a nonzero exit, including 99, the child's standard error becomes the failure message.
        QVERIFY2(child.exitCode() == 0, errors.constData());
        // Exactly one marker means the exit routines ran and the event loop never returned.
        QCOMPARE(child.readAllStandardOutput(), QByteArray("exit routines;"));
    }
};

int main(int argc, char** argv)
{
    // Four arguments starting with --scenario make this process a child; otherwise it runs the
    // tests under a full QApplication, which widgets need.
    if (argc == 4 && std::strcmp(argv[1], "--scenario") == 0)
        return runScenario(argc, argv, argv[2], argv[3]);
    QApplication application(argc, argv);
    TestRobustness test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_robustness.moc"
