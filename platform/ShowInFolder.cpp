/*
 * Asks the session bus's file manager to show a file selected, waiting at most BusTimeoutMs
 * without blocking. When there is no bus or the call fails, it falls back to opening the file's
 * folder through the open command; failed runs only when that fallback fails.
 */
#include "platform/ShowInFolder.h"

#include "platform/OpenCommand.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

namespace showinfolder {

namespace {
// Long enough for a file manager that has to start; far below the bus's own 25 s.
constexpr int BusTimeoutMs = 2000;

void openFolder(const QString &folder, QObject *context, const std::function<void()> &failed) {
    opencmd::open(folder, context, [failed](bool opened) {
        if (!opened)
            failed();
    });
}
} // namespace

void show(const QString &file, QObject *context, const std::function<void()> &failed) {
    const QString folder = QFileInfo(file).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder, context, failed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URLs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // The watcher is the context's child, so it is deleted along with the context if the reply
    // never comes.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, BusTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, folder, context, failed] {
                         // No file manager answers there: the folder alone.
                         if (watcher->isError())
                             openFolder(folder, context, failed);
                         // The watcher deletes itself after its one reply, whether or not that
                         // reply was an error.
                         watcher->deleteLater();
                     });
}

} // namespace showinfolder
