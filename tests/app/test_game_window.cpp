// The game window as the player meets it: controls, stacking, focus, Tab,
// the button's keys and the record overlay.
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QSet>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "app/answer_box.h"
#include "app/drop_canvas.h"
#include "app/game_window.h"
#include "app/instruction_label.h"
#include "app/qt_text.h"
#include "app/record_box.h"
#include "app/record_overlay.h"
#include "app/speed_timer.h"
#include "text/gbk.h"

class TestGameWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<GameWindow> window_;

    // clicks counts startClicked emissions and created counts created emissions since the last
    // init; visibleWhenCreated holds the window's visibility at the moment created last fired.
    int clicks = 0;
    int created = 0;
    bool visibleWhenCreated = true;

    // window() and handle() both go through gameWindow(); handle() is the QWindow that QTest key
    // and mouse events are sent to, so they pass through Qt's own dispatch as real input would.
    QWidget* window() { return gameWindow(); }
    QWindow* handle() { return gameWindow()->windowHandle(); }

    // A control by its name in the window's control table.
    QWidget* control(const QByteArray& name)
    {
        // findChild searches all descendants, so controls inside the group box are found too; an
        // unknown name gives null, which controlsAtTheirPlaces checks with QVERIFY before using
        // it.
        return window()->findChild<QWidget*>(QString::fromUtf8(name));
    }

private slots:
    // Qt Test calls init before every test function, so each test starts with a freshly loaded
    // window and zeroed counters.
    void init()
    {
        clicks = 0;
        created = 0;
        // The connections are made in the callback given to loadGameWindow, so they are in place
        // when created fires during loading; createdBeforeShown expects that emission to be
        // counted exactly once.
        window_ = loadGameWindow([this](GameWindow& window) {
            connect(&window, &GameWindow::created, this, [this] {
                ++created;
                visibleWhenCreated = gameWindow()->isVisible();
            });
            connect(&window, &GameWindow::startClicked, this, [this] { ++clicks; });
        });
        // Waiting for activation means focus and keyboard tests start from the window's first
        // focus widget.
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    // The answer box paints what its group box shows under it from a copy:
    // side by side with a plain line edit in a group box of its own, it must
    // look the same, also after the group's colour changes.
    void answerBoxLooksLikeAPlainLineEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("recoloured");
        QTest::addColumn<int>("groupHeight");   // at 104 its frame runs under the box's lower corners
        // 112 is the input group's own height in controlsAtTheirPlaces; only the last row shrinks
        // it.
        QTest::newRow("empty") << QString() << false << false << 112;
        QTest::newRow("holding a character") << QStringLiteral("骨") << false << false << 112;
        QTest::newRow("focused, with its caret") << QStringLiteral("骨") << true << false << 112;
        QTest::newRow("after the group's colour changes") << QStringLiteral("骨") << true << true << 112;
        QTest::newRow("after the group shrinks under its corners") << QStringLiteral("骨") << true << false << 104;
    }

    // Builds a separate top-level window with two group boxes stacked vertically, an AnswerBox in
    // the upper one and a plain QLineEdit in the lower one, both at the same place with the same
    // font, palette and text, then grabs a 264 by 112 strip at each group's y and requires the two
    // strips to be identical.
    void answerBoxLooksLikeAPlainLineEdit()
    {
        QFETCH(QString, text);
        QFETCH(bool, focused);
        QFETCH(bool, recoloured);
        QFETCH(int, groupHeight);
        // The flash time is put back before the comparison, because a failed QCOMPARE returns from
        // the test at once.
        const int flashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);   // a caret that shows all the time
        // Font and palette come from the game's own answer box, so both boxes here look like the
        // one the player sees.
        QWidget* gameBox = control("编辑框1");
        QWidget top;
        top.setPalette(window()->palette());
        top.setAutoFillBackground(true);
        top.setFont(window()->font());
        top.resize(264, 264);
        // The button sits at y 232, below both groups (0 to 112 and 120 to 232), giving focus
        // somewhere to go away from the boxes in the unfocused rows.
        auto* elsewhere = new QPushButton(QStringLiteral("x"), &top);
        elsewhere->setGeometry(0, 232, 264, 32);
        QList<QGroupBox*> groups{new QGroupBox(&top), new QGroupBox(&top)};
        groups[0]->setGeometry(0, 0, 264, 112);
        groups[1]->setGeometry(0, 120, 264, 112);
        const QList<QLineEdit*> boxes{new AnswerBox(groups[0]), new QLineEdit(groups[1])};
        for (QLineEdit* box : boxes) {
            // The same geometry the answer box has inside its group in controlsAtTheirPlaces.
            box->setGeometry(16, 48, 224, 56);
            box->setFont(gameBox->font());
            box->setPalette(gameBox->palette());
            box->setText(text);
        }
        top.show();
        QVERIFY(QTest::qWaitForWindowActive(&top));
        // Recolouring happens after the window is shown, so a box that kept painting from a copy
        // taken earlier would still show the old colour and differ from the plain line edit.
        if (recoloured) {
            for (QGroupBox* group : groups) {
                QPalette palette = group->palette();
                palette.setColor(QPalette::Window, QColor(180, 210, 240));
                group->setPalette(palette);
            }
        }
        // With a height of 104 each group ends at y 104 while its box spans y 48 to 104, so the
        // group's frame is drawn right under the box's lower corners.
        for (QGroupBox* group : groups)
            group->resize(264, groupHeight);
        QList<QImage> looks;
        // Focus moves to the box about to be grabbed, or to the button, before each grab, so in
        // focused rows the caret is drawn in the grabbed box; the 20 ms wait lets that repaint
        // land.
        for (int i = 0; i < 2; ++i) {
            if (focused)
                boxes[i]->setFocus();
            else
                elsewhere->setFocus();
            QTest::qWait(20);
            // The grab is 112 rows high whatever the group's height, so for the 104 row the last 8
            // rows show the top window's background under both groups alike.
            looks.append(top.screen()->grabWindow(top.winId(), 0, groups[i]->y(), 264, 112).toImage());
        }
        QApplication::setCursorFlashTime(flashTime);
        QCOMPARE(looks[0], looks[1]);
    }

    // Relies on the signals connected in init: created fired once during loading, while the window
    // was still hidden.
    void createdBeforeShown()
    {
        QCOMPARE(created, 1);
        QVERIFY(!visibleWhenCreated);
    }

    // Equal minimum and maximum sizes make the size fixed; centring is checked with integer
    // division, so on a 1920 wide screen a 560 wide frame must start at x 680.
    void windowIsFixedCentredAndWithoutMaximise()
    {
        QCOMPARE(window()->windowTitle(), QString::fromUtf8("打字游戏"));
        QCOMPARE(window()->size(), QSize(546, 472));
        QCOMPARE(window()->minimumSize(), window()->maximumSize());
        const Qt::WindowFlags flags = window()->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        const QRect screen = window()->screen()->geometry();
        const QRect frame = window()->frameGeometry();
        QCOMPARE(frame.left(), (screen.width() - frame.width()) / 2);
        QCOMPARE(frame.top(), (screen.height() - frame.height()) / 2);
    }

    // The title bar and the task list show the game's own icon.
    void windowCarriesTheGameIcon()
    {
        const QIcon icon = handle()->icon();
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(QSize(64, 64)).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        // Not a blank square: the drawing has several colours.
        QSet<QRgb> colours;
        // Every second pixel in each direction is sampled, 1024 samples for a 64 by 64 image; the
        // failure message prints how many distinct colours were found.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    }

    void controlsAtTheirPlaces_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QByteArray>("parent");
        // Places are relative to the parent widget; an empty parent means the window itself, so
        // the two group children are given in the group's own coordinates.
        QTest::newRow("speed label") << QByteArray("标签2") << QRect(384, 32, 136, 32) << QByteArray();
        // The record overlay and the record box share one rectangle;
        // stackingFollowsTheControlTable puts the overlay above, which
        // clicksOverTheRecordNeverReachIt relies on.
        QTest::newRow("record overlay") << QByteArray("透明标签1") << QRect(280, 192, 264, 272) << QByteArray();
        QTest::newRow("record box") << QByteArray("编辑框2") << QRect(280, 192, 264, 272) << QByteArray();
        QTest::newRow("input group") << QByteArray("分组框1") << QRect(280, 72, 264, 112) << QByteArray();
        QTest::newRow("instruction label") << QByteArray("标签1") << QRect(16, 16, 232, 32) << QByteArray("分组框1");
        QTest::newRow("answer box") << QByteArray("编辑框1") << QRect(16, 48, 224, 56) << QByteArray("分组框1");
        QTest::newRow("start button") << QByteArray("按钮1") << QRect(280, 32, 80, 32) << QByteArray();
        QTest::newRow("drop canvas") << QByteArray("画板1") << QRect(0, 0, 272, 472) << QByteArray();
    }

    void controlsAtTheirPlaces()
    {
        QFETCH(QByteArray, name);
        QFETCH(QRect, place);
        QFETCH(QByteArray, parent);
        QWidget* widget = control(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), place);
        // An empty parent name is compared with the window; any other name is looked up by its
        // control name.
        QCOMPARE(widget->parentWidget(), parent.isEmpty() ? window() : control(parent));
        QVERIFY(widget->isVisible());
        QVERIFY(widget->isEnabled());
    }

    void controlsCarryTheirTexts()
    {
        GameControls& c = gameControls();
        QCOMPARE(c.speedLabel->text(), QString::fromUtf8("当前速度："));
        QCOMPARE(c.instructionLabel->text(),
                 QString::fromUtf8("请输入你看到的字，不认识的字按【回车】跳过，按【end】键结束游戏"));
        QVERIFY(c.instructionLabel->wordWrap());
        QVERIFY(!c.speedLabel->wordWrap());
        QCOMPARE(c.recordBox->toPlainText(), QString::fromUtf8("游戏记录：答对【0】个字，跳过【0】个字"));
        QCOMPARE(c.answerBox->text(), QString());
        QCOMPARE(c.inputGroup->title(), QString());
        QCOMPARE(c.startButton->text(), QString::fromUtf8("开始游戏"));
        // Before a game starts the speed timer is stopped with an interval of 0.
        QVERIFY(!c.speedTimer->isActive());
        QCOMPARE(c.speedTimer->interval(), 0);
        QCOMPARE(c.speedTimer->timerType(), Qt::PreciseTimer);
    }

    void instructionLinesAreWhole_data()
    {
        // The 2x row renders at device pixel ratio 2, so line cut-offs that only show at high
        // density are caught.
        QTest::addColumn<qreal>("scale");
        QTest::newRow("at 1x") << 1.0;
        QTest::newRow("at 2x") << 2.0;
    }

    // Drawn again with twice the height, the label shows nothing below its
    // real height and the same pixels within it: no line is cut off.
    void instructionLinesAreWhole()
    {
        QFETCH(qreal, scale);
        QLabel* label = gameControls().instructionLabel;
        const QSize size = label->size();
        const auto render = [label, scale] {
            // The image is scale times the label's size in pixels, and setting the device pixel
            // ratio lets the label paint at its logical size into it.
            QImage image(label->size() * scale, QImage::Format_RGB32);
            image.setDevicePixelRatio(scale);
            label->render(&image);
            return image;
        };
        const QImage inPlace = render();
        // The label is drawn again at double height and then put back to its size, so later code
        // sees the window unchanged.
        label->resize(size.width(), size.height() * 2);
        const QImage whole = render();
        label->resize(size);

        // The bottom-right pixel of the tall render lies in the added empty area and is taken as
        // the background colour.
        const QRgb background = whole.pixel(whole.width() - 1, whole.height() - 1);
        int inkBelow = 0;
        for (int y = inPlace.height(); y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                inkBelow += whole.pixel(x, y) != background;
        QCOMPARE(inkBelow, 0);
        // The original area must match pixel for pixel, so the text must not move when the label
        // grows; a vertically centred layout would shift it and fail here.
        QCOMPARE(whole.copy(inPlace.rect()), inPlace);
        // Both lines are there: ink in the upper and in the lower half.
        const auto inkInRows = [&](int from, int to) {
            int ink = 0;
            for (int y = from; y < to; ++y)
                for (int x = 0; x < inPlace.width(); ++x)
                    ink += inPlace.pixel(x, y) != background;
            return ink;
        };
        // Ink on both sides of the middle row is taken as two lines being drawn.
        QVERIFY(inkInRows(0, inPlace.height() / 2) > 0);
        QVERIFY(inkInRows(inPlace.height() / 2, inPlace.height()) > 0);
    }

    void recordBoxWrapsWithoutScrollBars()
    {
        RecordBox* record = gameControls().recordBox;
        QCOMPARE(record->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(record->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(record->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!record->isReadOnly());
        // Tab never stops at the record box, keeping the Tab chain to the answer box and the start
        // button.
        QVERIFY(!(record->focusPolicy() & Qt::TabFocus));
    }

    void answerBoxUsesACjkFaceOf21Pixels()
    {
        const QFont font = gameControls().answerBox->font();
        QCOMPARE(font.pixelSize(), 21);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic());
        // inFont checks that the chosen face itself has a glyph for a CJK character, not a
        // fallback face.
        QVERIFY(QFontMetrics(font).inFont(QChar(u'中')));
    }

    // Top first; a later child of the same parent is drawn over an earlier one.
    void stackingFollowsTheControlTable()
    {
        // children() keeps creation order, and later siblings paint over earlier ones, so each
        // name in the top-first list must have a higher index than the name after it.
        const QObjectList children = window()->children();
        const QByteArray order[] = {"标签2", "透明标签1", "编辑框2", "分组框1", "按钮1", "画板1"};
        for (std::size_t i = 1; i < std::size(order); ++i)
            QVERIFY2(children.indexOf(control(order[i - 1])) > children.indexOf(control(order[i])),
                     order[i - 1].constData());
        const QObjectList inGroup = gameControls().inputGroup->children();
        QVERIFY(inGroup.indexOf(control("标签1")) > inGroup.indexOf(control("编辑框1")));
    }

    void startButtonHasTheFirstFocusAndSpaceClicksIt()
    {
        QCOMPARE(QApplication::focusWidget(), control("按钮1"));
        // keyClick sends press and release, and a QPushButton clicks on Space.
        QTest::keyClick(handle(), Qt::Key_Space);
        QCOMPARE(clicks, 1);
    }

    void enterNeverClicksTheStartButton()
    {
        QTest::keyClick(handle(), Qt::Key_Return);
        QTest::keyClick(handle(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicks, 0);
        // Neither Return nor keypad Enter may click, and the button is not a default button
        // either.
        QVERIFY(!gameControls().startButton->isDefault());
    }

    // With only two controls in the Tab chain, each Tab or Backtab toggles focus between them; the
    // answer box stays empty, so the Tab keys were not typed into it.
    void tabMovesBetweenAnswerBoxAndStartButtonOnly()
    {
        QTest::keyClick(handle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control("编辑框1"));
        QTest::keyClick(handle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control("按钮1"));
        QTest::keyClick(handle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control("编辑框1"));
        QTest::keyClick(handle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control("按钮1"));
        QCOMPARE(gameControls().answerBox->text(), QString());
    }

    void focusComesBackOnReactivation()
    {
        control("编辑框1")->setFocus();
        QWidget other;
        // The other window takes keyboard focus, so the game window really loses activation before
        // it is activated again.
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QCOMPARE(QApplication::focusWidget(), control("编辑框1"));
    }

    void clicksOverTheRecordNeverReachIt()
    {
        RecordBox* record = gameControls().recordBox;
        const QPoint inside = record->geometry().center();
        // This check shows the overlay, not the record box, is the widget under the centre point,
        // so the mouse events below go to it.
        QCOMPARE(window()->childAt(inside), control("透明标签1"));
        QTest::mouseClick(handle(), Qt::LeftButton, {}, inside);
        QTest::mouseDClick(handle(), Qt::LeftButton, {}, inside);
        QTest::mousePress(handle(), Qt::LeftButton, {}, record->geometry().topLeft() + QPoint(8, 8));
        QTest::mouseMove(handle(), record->geometry().bottomRight() - QPoint(8, 8));
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, record->geometry().bottomRight() - QPoint(8, 8));
        // Focus stays on the start button and nothing is selected after a click, a double-click
        // and a drag across the box.
        QCOMPARE(QApplication::focusWidget(), control("按钮1"));
        QVERIFY(!record->textCursor().hasSelection());
    }
};

QTEST_MAIN(TestGameWindow)
#include "test_game_window.moc"
