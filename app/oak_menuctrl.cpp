#include "app/oak_menuctrl.h"

#include "app/install_layout.h"
#include "platform/Dialogs.h"
#include "platform/OpenCommand.h"

#include <QUrl>

oak_menuctrl &oak_menuctrl::shared() {
    static oak_menuctrl controller;
    return controller;
}

QString oak_menuctrl::helpAddress() {
    return QUrl::fromLocalFile(resourceFolder() + QStringLiteral("/help/index.html")).toString();
}

void oak_menuctrl::gotoHelp() {
    openURL(helpAddress());
}

void oak_menuctrl::openURL(const QString &address) {
    if (!opencmd::launch(address))
        dialogs::runAlertPanel(nullptr, QStringLiteral("Sorry!"),
                               QStringLiteral("The help could not be opened: %1 is not available.")
                                   .arg(opencmd::program()));
}
