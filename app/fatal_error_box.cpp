#include "fatal_error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "app/game_window.h"
#include "app/qt_text.h"
#include "platform/fatal_error.h"
#include "text/fatal_error_report.h"
#include "text/gbk.h"

namespace {

QtMessageHandler previousMessageHandler = nullptr;
// Until the application exists, a fatal message from Qt means its platform
// could not start, which on a desktop means no display could be opened.
bool displayOpened = false;

QString variableValue(const char* name)
{
    const QByteArray value = qgetenv(name);
    return value.isNull() ? QStringLiteral("not set") : QStringLiteral("\"%1\"").arg(QString::fromLocal8Bit(value));
}

// Says which display was asked for, and where, instead of Qt's advice to reinstall.
std::string noDisplayMessage()
{
    QString text = QString::fromUtf8("无法打开显示器，请在桌面会话中启动游戏。") + QStringLiteral("\r\n")
                   + QStringLiteral("No display could be opened: DISPLAY is %1, WAYLAND_DISPLAY is %2")
                         .arg(variableValue("DISPLAY"), variableValue("WAYLAND_DISPLAY"));
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        text += QStringLiteral(", QT_QPA_PLATFORM is %1").arg(variableValue("QT_QPA_PLATFORM"));
    return gbkFromQString(text + QLatin1Char('.'));
}

// Without a screen (no display, or Qt failing to start) no box can be made;
// offscreen and minimal platforms have nobody to see or dismiss one.
bool canShowBox()
{
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || QThread::currentThread() != application->thread() || QGuiApplication::screens().isEmpty())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The report always goes to standard error, and into a box where one can be
// shown: a box may go unseen, or show empty squares where no font has the
// Chinese glyphs.
void presentFatalError(std::optional<int> code, std::string_view message, std::string_view where)
{
    silenceGameWindow();
    presentFatalErrorOnStandardError(code, message, where);
    if (!canShowBox())
        return;
    QMessageBox box(QMessageBox::Critical, qStringFromGbk("错误"_gbk),
                    qStringFromGbk(fatalErrorText(code, message, where)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && !displayOpened)
        reportFatalError(std::nullopt, noDisplayMessage(), "runProgram");
    if (type == QtFatalMsg)
        reportFatalError(std::nullopt, gbkFromQString(message), context.function ? context.function : "");
    previousMessageHandler(type, context, message);
}

} // namespace

void noteDisplayOpened()
{
    displayOpened = true;
}

void routeFatalErrorsToReport()
{
    setFatalErrorPresenter(presentFatalError);
    previousMessageHandler = qInstallMessageHandler(handleQtMessage);
}
