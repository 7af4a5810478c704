#include "fatal_error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "app/program_life.h"
#include "app/qt_text.h"
#include "text/fatal_error.h"
#include "text/gbk.h"

namespace {

QtMessageHandler previousMessageHandler = nullptr;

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

void presentFatalError(std::string_view reportText)
{
    disableHandlers();
    if (!canShowBox()) {
        presentFatalErrorOnStandardError(reportText);
        return;
    }
    QMessageBox box(QMessageBox::Critical, qStringFromGbk("错误"_gbk),
                    qStringFromGbk(reportText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg)
        reportFatalError(std::nullopt, gbkFromQString(message), context.function ? context.function : "");
    previousMessageHandler(type, context, message);
}

} // namespace

void routeFatalErrorsToReport()
{
    setFatalErrorPresenter(presentFatalError);
    previousMessageHandler = qInstallMessageHandler(handleQtMessage);
}
