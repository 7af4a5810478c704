#include "game_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <memory>

#include "app/announcer.h"
#include "app/answer_box.h"
#include "app/drop_canvas.h"
#include "app/game_fonts.h"
#include "app/instruction_label.h"
#include "app/key_codes.h"
#include "app/qt_text.h"
#include "app/record_box.h"
#include "app/record_heading.h"
#include "app/record_overlay.h"
#include "app/speed_timer.h"
#include "platform/fatal_error.h"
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

// The control table: each control's name and place in its parent, from the
// top of the stacking down. Places of the group's children are in the group.
struct ControlRow {
    QObject* control;
    const char* name;
    QRect place;
};

} // namespace

GameWindow::GameWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint)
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
}

void GameWindow::buildControls()
{
    GameControls& c = controls_;
    // Created from the bottom of the stacking up, so a later sibling is drawn
    // over an earlier one; the focus chain, which Tab follows, is this order too.
    c.dropCanvas = new DropCanvas(this);
    // Screen readers announce the canvas by this name and read what it shows
    // from its description.
    c.dropCanvas->setAccessibleName(qStringFromGbk("画板"_gbk));

    c.startButton = new QPushButton(qStringFromGbk("开始游戏"_gbk), this);
    c.startButton->setAutoDefault(false);
    c.startButton->setDefault(false);
    c.startButton->setFocusPolicy(Qt::StrongFocus);

    c.inputGroup = new QGroupBox(this);
    c.inputGroup->setFocusPolicy(Qt::NoFocus);
    c.answerBox = new AnswerBox(c.inputGroup);
    c.answerBox->setFont(answerFont());
    paintOnWhite(c.answerBox);
    c.instructionLabel = new InstructionLabel(qStringFromGbk(
        "请输入你看到的字，不认识的字按【回车】跳过，按【end】键结束游戏"_gbk), c.inputGroup);
    c.instructionLabel->setAutoFillBackground(true);
    c.instructionLabel->raise();
    // The instruction names the answer box for screen readers.
    c.instructionLabel->setBuddy(c.answerBox);
    c.announcer = new Announcer(c.answerBox);

    c.recordBox = new RecordBox(this);
    c.recordBox->setPlainText(qStringFromGbk(recordHeading()));
    c.recordBox->setAccessibleName(qStringFromGbk("游戏记录"_gbk));
    paintOnWhite(c.recordBox);

    c.recordOverlay = new RecordOverlay(this);
    c.speedTimer = new SpeedTimer(this);

    c.speedLabel = new QLabel(qStringFromGbk("当前速度："_gbk), this);
    c.speedLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    c.speedLabel->setAutoFillBackground(true);

    const ControlRow table[] = {
        {c.speedLabel, "标签2", {384, 32, 136, 32}},
        {c.speedTimer, "时钟1", {}},
        {c.recordOverlay, "透明标签1", {280, 192, 264, 272}},
        {c.recordBox, "编辑框2", {280, 192, 264, 272}},
        {c.inputGroup, "分组框1", {280, 72, 264, 112}},
        {c.instructionLabel, "标签1", {16, 16, 232, 32}},
        {c.answerBox, "编辑框1", {16, 48, 224, 56}},
        {c.startButton, "按钮1", {280, 32, 80, 32}},
        {c.dropCanvas, "画板1", {0, 0, 272, 472}},
    };
    for (const ControlRow& row : table) {
        row.control->setObjectName(QString::fromUtf8(row.name));
        if (auto* widget = qobject_cast<QWidget*>(row.control))
            widget->setGeometry(row.place);
    }

    connect(c.speedTimer, &QTimer::timeout, this, &GameWindow::speedTick);
    connect(c.startButton, &QPushButton::clicked, this, &GameWindow::startClicked);
    // The first activation gives the focus to the start button; later ones
    // give it back to whichever control had it, as Qt keeps the focus child.
    c.startButton->setFocus(Qt::OtherFocusReason);
}

void GameWindow::showActive()
{
    show();
    activateWindow();
}

bool GameWindow::event(QEvent* event)
{
    // Keys come to the native window, which exists once the window is to be
    // shown and is made anew if Qt destroys it; installed again, the filter
    // stays one.
    if (event->type() == QEvent::Show && windowHandle() != nullptr)
        windowHandle()->installEventFilter(this);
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
        record && !record->isReadOnly() && code == virtualKeyEnter && state == 0)
        return false;

    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Qt's focus chain gives the order; the focused control never sees the key.
        focusNextPrevChild(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        break;
    }

    if (target != controls_.answerBox)
        return false;
    AnswerKey answerKey{code, state};
    emit answerKeyDown(answerKey);
    return answerKey.discard;
}

void GameWindow::closeEvent(QCloseEvent* event)
{
    // A connected close query decides; the game's ends the program from inside it.
    if (isSignalConnected(QMetaMethod::fromSignal(&GameWindow::closeRequested)) && !signalsBlocked()) {
        event->ignore();
        emit closeRequested();
        return;
    }
    QWidget::closeEvent(event);
}

namespace {

// The game window while it exists; its owner is whoever loaded it.
GameWindow* theWindow = nullptr;

GameWindow& existingWindow(const char* caller = __builtin_FUNCTION())
{
    if (!theWindow)
        reportFatalError(std::nullopt, "游戏窗口不存在"_gbk, caller);
    return *theWindow;
}

} // namespace

GameWindow::~GameWindow()
{
    if (theWindow == this)
        theWindow = nullptr;
}

std::unique_ptr<GameWindow> loadGameWindow(const std::function<void(GameWindow&)>& bind)
{
    auto window = std::make_unique<GameWindow>();
    theWindow = window.get();
    if (bind)
        bind(*window);
    emit window->created();
    window->showActive();
    return window;
}

GameControls& gameControls()
{
    return existingWindow().controls();
}

GameWindow* gameWindow()
{
    return &existingWindow();
}

void silenceGameWindow()
{
    if (theWindow)
        theWindow->blockSignals(true);
}
