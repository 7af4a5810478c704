#include "game_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "app/answer_box.h"
#include "app/destroy_watch.h"
#include "app/drop_canvas.h"
#include "app/game_fonts.h"
#include "app/instruction_label.h"
#include "app/key_codes.h"
#include "app/program_life.h"
#include "app/qt_text.h"
#include "app/record_box.h"
#include "app/record_overlay.h"
#include "app/speed_timer.h"
#include "text/fatal_error.h"
#include "text/gbk.h"

namespace {

// Frame left and top, halved toward zero, on the whole screen.
QPoint centredFramePosition(const QRect& screen, const QSize& frame)
{
    return screen.topLeft()
        + QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2);
}

void paintOnWhite(QWidget* edit)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    // The selection shows only while the box has the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    edit->setPalette(palette);
}

class GameWindow : public QWidget {
public:
    explicit GameWindow(const EventBindings& bindings);

    GameControls& controls() { return controls_; }
    void raiseCreated();
    void showActive();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    bool handleKeyPress(QKeyEvent* key);
    void moveFocus(bool forward);
    void queryClose();

    EventBindings bindings_;
    GameControls controls_;
    // The window destroyed by another client ends the program as a close does.
    DestroyWatch destroyWatch_{this, [this] { queryClose(); }};
    // The window's control list, which the Tab order follows.
    QList<QWidget*> controlList_;
    bool centredWithFrame_ = false;
};

GameWindow::GameWindow(const EventBindings& bindings)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint),
      bindings_(bindings)
{
    setWindowTitle(qStringFromGbk("打字游戏"_gbk));
    setWindowIcon(QIcon(QStringLiteral(":/typing-game.png")));
    // Every control inherits it, so no desktop theme or locale changes the
    // look or the forms of the characters.
    setFont(controlFont());
    setFixedSize(gameWindowWidth, gameWindowHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    buildControls();
    // Before any frame is known the frame is the client area; event() corrects
    // the place once the window manager reports its frame.
    move(centredFramePosition(QGuiApplication::primaryScreen()->geometry(), size()));

    QApplication::instance()->installEventFilter(this);
}

void GameWindow::buildControls()
{
    GameControls& c = controls_;
    // Created from the bottom of the stacking up: a later sibling is drawn over
    // an earlier one.
    c.画板1 = new DropCanvas(this);
    c.画板1->setGeometry(0, 0, 272, 472);
    // Screen readers announce the canvas by this name and read what it shows
    // from its description.
    c.画板1->setAccessibleName(qStringFromGbk("画板"_gbk));

    c.按钮1 = new QPushButton(qStringFromGbk("开始游戏"_gbk), this);
    c.按钮1->setGeometry(280, 32, 80, 32);
    c.按钮1->setAutoDefault(false);
    c.按钮1->setDefault(false);
    c.按钮1->setFocusPolicy(Qt::StrongFocus);

    c.分组框1 = new QGroupBox(this);
    c.分组框1->setGeometry(280, 72, 264, 112);
    c.分组框1->setFocusPolicy(Qt::NoFocus);
    c.编辑框1 = new AnswerBox(c.分组框1);
    c.编辑框1->setGeometry(16, 48, 224, 56);
    c.编辑框1->setFont(answerFont());
    paintOnWhite(c.编辑框1);
    c.标签1 = new InstructionLabel(qStringFromGbk(
        "请输入你看到的字，不认识的字按【回车】跳过，按【end】键结束游戏"_gbk), c.分组框1);
    c.标签1->setGeometry(16, 16, 232, 32);
    c.标签1->setAutoFillBackground(true);
    c.标签1->raise();
    // The instruction names the answer box for screen readers.
    c.标签1->setBuddy(c.编辑框1);

    c.编辑框2 = new RecordBox(this);
    c.编辑框2->setGeometry(280, 192, 264, 272);
    c.编辑框2->setPlainText(qStringFromGbk("游戏记录：答对【0】个字，跳过【0】个字"_gbk));
    c.编辑框2->setAccessibleName(qStringFromGbk("游戏记录"_gbk));
    paintOnWhite(c.编辑框2);

    c.透明标签1 = new RecordOverlay(this);
    c.透明标签1->setGeometry(c.编辑框2->geometry());

    c.时钟1 = new SpeedTimer(this);

    c.标签2 = new QLabel(qStringFromGbk("当前速度："_gbk), this);
    c.标签2->setGeometry(384, 32, 136, 32);
    c.标签2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    c.标签2->setAutoFillBackground(true);

    controlList_ = {c.标签2, c.透明标签1, c.编辑框2, c.标签1, c.编辑框1, c.分组框1, c.按钮1, c.画板1};

    connect(c.时钟1, &QTimer::timeout, this, [this] {
        if (handlersEnabled() && bindings_.onSpeedTimer)
            bindings_.onSpeedTimer();
    });
    connect(c.按钮1, &QPushButton::clicked, this, [this] {
        if (handlersEnabled() && bindings_.onStartClicked)
            bindings_.onStartClicked();
    });
    // The first activation gives the focus to the start button; later ones
    // give it back to whichever control had it, as Qt keeps the focus child.
    c.按钮1->setFocus(Qt::OtherFocusReason);
}

void GameWindow::raiseCreated()
{
    if (handlersEnabled() && bindings_.onWindowCreated)
        bindings_.onWindowCreated();
}

void GameWindow::showActive()
{
    show();
    activateWindow();
}

bool GameWindow::event(QEvent* event)
{
    if (!centredWithFrame_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && windowHandle() && !windowHandle()->frameMargins().isNull()) {
        centredWithFrame_ = true;
        move(centredFramePosition(screen()->geometry(), frameGeometry().size()));
    }
    return QWidget::event(event);
}

bool GameWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are taken at the window, before the focused control sees them.
    if (event->type() == QEvent::KeyPress && watched == windowHandle())
        return handleKeyPress(static_cast<QKeyEvent*>(event));
    return false;
}

bool GameWindow::handleKeyPress(QKeyEvent* key)
{
    QWidget* target = QApplication::focusWidget();
    const int code = virtualKeyCode(key->key(), key->modifiers());
    const int state = modifierState(key->key(), key->modifiers());

    // A multi-line editable box claims a plain Enter for its line break.
    if (const auto* record = qobject_cast<RecordBox*>(target);
        record && !record->isReadOnly() && code == 13 && state == 0)
        return false;

    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        moveFocus(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        break;
    }

    // The handler may run a whole drop loop with nested event processing; the
    // key reaches the box only when it has returned.
    if (target == controls_.编辑框1 && handlersEnabled() && bindings_.onAnswerKeyDown)
        return bindings_.onAnswerKeyDown(code, state) == false;
    return false;
}

void GameWindow::moveFocus(bool forward)
{
    const qsizetype count = controlList_.size();
    qsizetype at = controlList_.indexOf(QApplication::focusWidget());
    if (at < 0)
        at = forward ? -1 : count;
    for (qsizetype step = 1; step <= count; ++step) {
        QWidget* control = controlList_[((at + (forward ? step : -step)) % count + count) % count];
        if ((control->focusPolicy() & Qt::TabFocus) && control->isVisibleTo(this) && control->isEnabled()) {
            control->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void GameWindow::queryClose()
{
    if (handlersEnabled() && bindings_.onWindowCloseQuery)
        bindings_.onWindowCloseQuery();
}

void GameWindow::closeEvent(QCloseEvent* event)
{
    // A bound close query decides; the game's ends the program from inside it.
    if (handlersEnabled() && bindings_.onWindowCloseQuery) {
        event->ignore();
        queryClose();
        return;
    }
    QWidget::closeEvent(event);
}

GameWindow* theWindow = nullptr;

GameWindow& existingWindow(const std::source_location& caller = std::source_location::current())
{
    if (!theWindow)
        reportFatalError(std::nullopt, "游戏窗口不存在"_gbk, routineName(caller));
    return *theWindow;
}

} // namespace

void loadGameWindow(const EventBindings& bindings)
{
    delete theWindow;
    theWindow = new GameWindow(bindings);
    theWindow->raiseCreated();
    theWindow->showActive();
}

GameControls& gameControls()
{
    return existingWindow().controls();
}

QWidget* gameWindow()
{
    return &existingWindow();
}
