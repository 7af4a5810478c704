// Keys at the window: Tab and Esc first, then the answer box's key-down with
// the Windows key code and modifier state, then the box itself.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <optional>
#include <utility>
#include <vector>

#include "app/answer_box.h"
#include "app/game_window.h"

namespace {

// Counts the key presses that reach a widget.
class KeyCounter : public QObject {
public:
    // Qt key codes of the KeyPress events seen, in order of arrival.
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        // Returning false lets every event go on to the box, so the filter only observes.
        return false;
    }
};

} // namespace

class TestKeyHandling : public QObject {
    Q_OBJECT

    std::unique_ptr<GameWindow> window_;

    // One pair of Windows key code and modifier state for each answerKeyDown emission.
    std::vector<std::pair<int, int>> keyDowns;
    // Only a held false sets discard: comparing an empty optional with false gives false, so both
    // unset and true let the key through.
    std::optional<bool> handlerAnswer;
    // Runs inside the answerKeyDown handler, after the key is recorded, when set by a test.
    std::function<void(int)> duringKeyDown;
    int closeQueries = 0;
    KeyCounter reached;

    AnswerBox* box() { return gameControls().answerBox; }

    // Sends a single KeyPress with no release, synchronously, to the QWindow, so the window's own
    // key handling runs before any widget sees it.
    void press(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QCoreApplication::sendEvent(gameWindow()->windowHandle(), &event);
    }

private slots:
    // Qt Test calls init before each test; the filter is installed after clearing so only the
    // test's own keys are counted.
    void init()
    {
        keyDowns.clear();
        handlerAnswer.reset();
        duringKeyDown = nullptr;
        closeQueries = 0;
        window_ = loadGameWindow([this](GameWindow& window) {
            connect(&window, &GameWindow::answerKeyDown, this, [this](AnswerKey& key) {
                keyDowns.emplace_back(key.keyCode, key.modifiers);
                if (duringKeyDown)
                    duringKeyDown(key.keyCode);
                key.discard = handlerAnswer == false;
            });
            connect(&window, &GameWindow::closeRequested, this, [this] { ++closeQueries; });
        });
        QVERIFY(QTest::qWaitForWindowActive(gameWindow()));
        // Most tests expect keys to land in the answer box, so it gets focus first.
        box()->setFocus();
        reached.keys.clear();
        box()->installEventFilter(&reached);
    }

    // The state bits follow from the rows: Ctrl 1, Shift 2, Alt 4, so Ctrl+Shift+End gives 3. A
    // modifier key's own flag is left out, so Ctrl alone gives 0 and Alt with Ctrl down gives 1.
    void keyDownInTheAnswerBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("state");

        const Qt::KeyboardModifiers none;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << 13 << 0;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 13 << 0;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 13 << 2;
        QTest::newRow("End") << int(Qt::Key_End) << none << 35 << 0;
        QTest::newRow("Ctrl+Shift+End") << int(Qt::Key_End)
                                        << (Qt::ControlModifier | Qt::ShiftModifier) << 35 << 3;
        QTest::newRow("letter q") << int(Qt::Key_Q) << none << 81 << 0;
        QTest::newRow("Alt+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::AltModifier) << 65 << 4;
        QTest::newRow("digit 7") << int(Qt::Key_7) << none << 55 << 0;
        // Codes follow the key rather than the character it produces: the shifted digit reports
        // Key_Exclam yet gives 49, keypad 5 gives 53 like digit 7's 55 on the main row, and keypad
        // minus equals main minus at 189.
        QTest::newRow("shifted digit") << int(Qt::Key_Exclam) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 49 << 2;
        QTest::newRow("keypad 5") << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 53 << 0;
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 189 << 0;
        QTest::newRow("keypad point") << int(Qt::Key_Period) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 190 << 0;
        QTest::newRow("keypad divide") << int(Qt::Key_Slash) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 191 << 0;
        QTest::newRow("keypad multiply") << int(Qt::Key_Asterisk) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 106 << 0;
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 107 << 0;
        QTest::newRow("main minus") << int(Qt::Key_Minus) << none << 189 << 0;
        QTest::newRow("F1") << int(Qt::Key_F1) << none << 112 << 0;
        QTest::newRow("Ctrl alone, own flag set") << int(Qt::Key_Control)
                                                  << Qt::KeyboardModifiers(Qt::ControlModifier) << 17 << 0;
        QTest::newRow("Shift alone, own flag set") << int(Qt::Key_Shift)
                                                   << Qt::KeyboardModifiers(Qt::ShiftModifier) << 16 << 0;
        QTest::newRow("Alt with Ctrl down") << int(Qt::Key_Alt)
                                            << (Qt::AltModifier | Qt::ControlModifier) << 18 << 1;
    }

    void keyDownInTheAnswerBox()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, code);
        QFETCH(int, state);
        press(key, modifiers);
        // Each press raises exactly one keyDown, and afterwards the box receives the same Qt key.
        QCOMPARE(keyDowns, (std::vector<std::pair<int, int>>{{code, state}}));
        QCOMPARE(reached.keys, std::vector<int>{key});
    }

    void windowKeysRaiseNoKeyDown_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("closeQueriesExpected");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << 0;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << 1;
    }

    // Tab, Backtab and Esc are handled at the window, raising no keyDown and never reaching the
    // box; Esc emits closeRequested once.
    void windowKeysRaiseNoKeyDown()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, closeQueriesExpected);
        press(key, modifiers);
        QVERIFY(keyDowns.empty());
        QVERIFY(reached.keys.empty());
        QCOMPARE(closeQueries, closeQueriesExpected);
    }

    void handlerAnswerDecidesDelivery_data()
    {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("nothing lets the key through") << std::optional<bool>() << QStringLiteral("a");
        QTest::newRow("true lets the key through") << std::optional<bool>(true) << QStringLiteral("a");
        QTest::newRow("false discards the key") << std::optional<bool>(false) << QString();
    }

    void handlerAnswerDecidesDelivery()
    {
        QFETCH(std::optional<bool>, answer);
        QFETCH(QString, boxText);
        handlerAnswer = answer;
        // The press carries the text "a", so the box's text shows whether the key was delivered.
        press(Qt::Key_A, {}, QStringLiteral("a"));
        QCOMPARE(keyDowns.size(), std::size_t(1));
        QCOMPARE(box()->text(), boxText);
    }

    // Auto-repeated presses each raise a keyDown and each reach the box: three presses give three
    // of each.
    void autoRepeatRaisesKeyDownEachTime()
    {
        press(Qt::Key_End, {});
        press(Qt::Key_End, {}, {}, true);
        press(Qt::Key_End, {}, {}, true);
        QCOMPARE(keyDowns.size(), std::size_t(3));
        QCOMPARE(reached.keys.size(), std::size_t(3));
    }

    void keysOfOtherControlsRaiseNoKeyDown()
    {
        // With focus on the start button, neither Enter nor a letter raises keyDown.
        gameControls().startButton->setFocus();
        press(Qt::Key_Return, {});
        press(Qt::Key_A, {}, QStringLiteral("a"));
        QVERIFY(keyDowns.empty());
    }

    // The game's Enter handler runs the next fall with nested event
    // processing; keys handled inside it must reach the box first, and the
    // Enter only once the handler is back.
    void keyDownHandlerMayProcessEventsNested()
    {
        // Only the Enter keyDown (code 13) posts an End and processes events, so the End is
        // handled while the Enter handler is still running.
        duringKeyDown = [this](int code) {
            if (code != 13)
                return;
            QCoreApplication::postEvent(gameWindow()->windowHandle(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier));
            QCoreApplication::processEvents();
        };
        press(Qt::Key_Return, {});
        // The Enter keyDown is recorded before the hook runs and the nested End after it, giving
        // Enter first and End second.
        QCOMPARE(keyDowns, (std::vector<std::pair<int, int>>{{13, 0}, {35, 0}}));
        // In the box the order flips: End arrives during the nested processing, and Return only
        // once the handler has returned.
        QCOMPARE(reached.keys, (std::vector<int>{Qt::Key_End, Qt::Key_Return}));
    }
};

QTEST_MAIN(TestKeyHandling)
#include "test_key_handling.moc"
