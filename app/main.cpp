/*
 * Starts the application. It answers --help, --version or a faulty command line before any window
 * exists. Otherwise it sets the application's identity, opens one document window with the files
 * named on the command line, and runs the event loop.
 */
#include "app/MyDocument.h"
#include "app/command_line.h"
#include "app/install_layout.h"
#include "app/oak_menuctrl.h"
#include "app/oak_winctrl.h"
#include "app/quit_signals.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication::setOrganizationName(QStringLiteral("Tovaline"));
    QApplication::setApplicationName(QStringLiteral("Tovaline"));
    QApplication::setApplicationVersion(QStringLiteral(TOVALINE_VERSION));
    // --help and --version are answered before the window system looks for a display.
    using Stage = CommandLine::Stage;
    if (const auto status =
            CommandLine(CommandLine::arguments(argc, argv), Stage::BeforeWindowSystem).answer())
        return *status;
    QApplication app(argc, argv);
    const CommandLine commandLine(QApplication::arguments(), Stage::AfterWindowSystem);
    if (const auto status = commandLine.answer())
        return *status;
    QApplication::setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(desktopId());
    quitOnSignals(app);
    oak_menuctrl::shared();
    // newDocument shows the window first, and the command-line files are added to it afterwards.
    MyDocument::newDocument()->mainwinctrl->addNamedPaths(commandLine.files());
    return QApplication::exec();
}
