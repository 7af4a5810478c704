#include "announcer.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QWidget>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include "app/bridge_description_change.h"
#endif
#include "app/qt_text.h"
#include "platform/fatal_error.h"
#include "text/gbk.h"

namespace {

bool isRule(const QString& line)
{
    return !line.isEmpty() && line.count(QLatin1Char('-')) == line.size();
}

} // namespace

Announcer::Announcer(QWidget* carrier) : QObject(carrier), carrier_(carrier)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    takeBack_.setSingleShot(true);
    takeBack_.setInterval(holdMs);
    connect(&takeBack_, &QTimer::timeout, this, [this] {
        if (carrier_ != nullptr)
            carrier_->setAccessibleDescription(QString());
    });
#endif
}

void Announcer::announce(const QString& news)
{
    if (news.isEmpty())
        return;
    if (pending_.isEmpty())
        QMetaObject::invokeMethod(this, &Announcer::sendPending, Qt::QueuedConnection);
    pending_.append(news);
}

void Announcer::sendPending()
{
    const QString news = pending_.join(QLatin1Char('\n'));
    pending_.clear();
    if (carrier_ == nullptr || news.isEmpty())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt's bridge sends it as AT-SPI's Announcement signal with its text, at
    // Qt's default politeness, polite.
    QAccessibleAnnouncementEvent announcement(carrier_, news);
    QAccessible::updateAccessibility(&announcement);
#else
    // Sent with its text on Qt's accessibility connection, the change is
    // what Orca speaks, and the box's description itself stays empty. Qt's
    // own change event, the portable path, only names the box: a reader that
    // reads the description on that event finds the news there.
    if (!sendDescriptionWithText(carrier_, news)) {
        carrier_->setAccessibleDescription(news);
        takeBack_.start();
    }
#endif
    emit told(news);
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
