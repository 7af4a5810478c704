#include "announcer.h"

#include <QEvent>
#include <QRegularExpression>
#include <QWidget>

#include <utility>

#include "app/description_signal.h"
#include "app/qt_text.h"
#include "text/fatal_error.h"
#include "text/gbk.h"

namespace {

bool isRule(const QString& line)
{
    return !line.isEmpty() && line.count(QLatin1Char('-')) == line.size();
}

} // namespace

Announcer::Announcer(QWidget* carrier) : QObject(carrier), carrier_(carrier)
{
    carrier->installEventFilter(this);
}

void Announcer::announce(const QString& news)
{
    if (news.isEmpty())
        return;
    pending_.append(news);
    sendSoon();
}

bool Announcer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == carrier_ && event->type() == QEvent::FocusIn) {
        focusArrived_ = true;
        sendSoon();
    }
    return QObject::eventFilter(watched, event);
}

void Announcer::sendSoon()
{
    if (sendPosted_)
        return;
    sendPosted_ = true;
    QMetaObject::invokeMethod(this, &Announcer::sendPending, Qt::QueuedConnection);
}

void Announcer::sendPending()
{
    const QString news = pending_.join(QLatin1Char('\n'));
    const bool withFocus = std::exchange(focusArrived_, false);
    pending_.clear();
    sendPosted_ = false;
    if (carrier_ == nullptr || news.isEmpty())
        return;
    // A reader may take the same description again for no change and stay
    // silent: news that repeats the last one goes out with a line end added,
    // which is not heard.
    const QString description = carrier_->accessibleDescription() == news ? news + QLatin1Char('\n') : news;
    carrier_->setAccessibleDescription(description);
    if (!withFocus)
        sendDescriptionWithText(carrier_, description);
}

void announce(Announcer* announcer, std::string_view text)
{
    if (announcer == nullptr)
        reportFatalError(std::nullopt, "控件不存在"_gbk, __func__);
    QStringList lines;
    for (const QString& line : qStringFromGbk(text).split(QRegularExpression(QStringLiteral("\r\n?|\n")))) {
        if (!line.isEmpty() && !isRule(line))
            lines.append(line);
    }
    announcer->announce(lines.join(QLatin1Char('\n')));
}
