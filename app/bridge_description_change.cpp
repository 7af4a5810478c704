/*
 * Builds an AT-SPI PropertyChange signal for accessible-description by hand and sends it on the
 * D-Bus connection Qt's bridge opened, from the object path the bridge derives from the widget's
 * accessible unique id. Each lookup that fails returns false, so the caller can set the
 * description itself instead.
 */
#include "bridge_description_change.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>
#include <QWidget>
#include <QtGlobal>

namespace {

// Where Qt's bridge keeps its connection and its objects.
const QString bridgeConnection = QStringLiteral("a11y");
const QString bridgeObjects = QStringLiteral("/org/a11y/atspi/accessible");

} // namespace

bool sendDescriptionWithText(QWidget* widget, const QString& description)
{
    // Read once per process, so setting the variable later in the run changes nothing.
    static const bool off = qEnvironmentVariableIsSet("TYPING_GAME_NO_BRIDGE_SIGNAL");
    if (off || widget == nullptr || !QAccessible::isActive())
        return false;
    const QDBusConnection connection(bridgeConnection);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!connection.isConnected() || accessible == nullptr)
        return false;
    // For example, a unique id of 42 gives the path /org/a11y/atspi/accessible/42.
    const QString path = bridgeObjects + QLatin1Char('/') + QString::number(QAccessible::uniqueId(accessible));
    // The bridge answers for all its objects as one virtual object.
    const QObject* bridge = connection.objectRegisteredAt(path);
    if (bridge == nullptr || !bridge->inherits("QDBusVirtualObject"))
        return false;
    QDBusMessage change = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("PropertyChange"));
    // The property name, two zero detail integers, the text wrapped as a D-Bus variant, and an
    // empty map.
    change << QStringLiteral("accessible-description") << 0 << 0
           << QVariant::fromValue(QDBusVariant(description)) << QVariantMap();
    // True only means the message was queued on the connection.
    return connection.send(change);
}
