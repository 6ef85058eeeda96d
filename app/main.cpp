#include "app/MyDocument.h"
#include "app/install_layout.h"
#include "app/oak_menuctrl.h"
#include "app/quit_signals.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tovaline"));
    QApplication::setApplicationName(QStringLiteral("Tovaline"));
    QApplication::setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(desktopId());
    quitOnSignals(app);
    oak_menuctrl::shared();
    MyDocument::newDocument();
    return QApplication::exec();
}
