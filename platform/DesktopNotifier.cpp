#include "platform/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace notifier {

bool notify(const QString &summary, const QString &body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Tovaline") << 0U << QStringLiteral("io.github.tovaline.Tovaline")
         << summary << body << QStringList() << QVariantMap() << -1;
    // Not waited for: the answer (or the error when no service is there) is dropped.
    return bus.send(call);
}

} // namespace notifier
