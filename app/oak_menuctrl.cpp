/*
 * Serves the Help menu from one shared instance. It builds the user guide's file address from
 * helpFolder, opens it with the platform's open command and shows an alert when that command is
 * missing. It also fills the About box with rich text.
 */
#include "app/oak_menuctrl.h"

#include "app/install_layout.h"
#include "platform/Dialogs.h"
#include "platform/OpenCommand.h"

#include <QCoreApplication>
#include <QUrl>

oak_menuctrl &oak_menuctrl::shared() {
    // A function-local static, created on the first call and living until the program ends.
    static oak_menuctrl controller;
    return controller;
}

QString oak_menuctrl::helpAddress() {
    return QUrl::fromLocalFile(helpFolder() + QStringLiteral("/index.html")).toString();
}

QString oak_menuctrl::aboutText() {
    // Rich text, so that the website is a link the About box opens.
    const QString website = QStringLiteral(TOVALINE_WEBSITE);
    return QStringLiteral("<p><b>Tovaline %1</b><br>Converts videos for a portable player.</p>"
                          "<p>Free software under the GNU General Public License, version 3 "
                          "or later (GPL-3.0-or-later). It comes with no warranty.</p>"
                          "<p>Website: <a href=\"%2\">%2</a></p>")
        .arg(QCoreApplication::applicationVersion().toHtmlEscaped(), website);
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

void oak_menuctrl::showAbout(QWidget *parent) {
    dialogs::showAbout(parent, QStringLiteral("About Tovaline"), aboutText());
}
