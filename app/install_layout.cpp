/*
 * Finds the application's icon and its resource and help folders at run time. Both folder lookups
 * share one rule: prefer the folder beside the executable, then the install-relative path compiled
 * into the build. When neither exists, they fall back to the first.
 */
#include "app/install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString desktopId() {
    return QStringLiteral("io.github.tovaline.Tovaline");
}

QIcon applicationIcon() {
    QIcon builtIn;
    // Each size comes from its own folder in the built-in resources, for example
    // :/icons/32x32/apps/ followed by the desktop id and .png.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(desktopId()));
    return QIcon::fromTheme(desktopId(), builtIn);
}

namespace {

// The build tree's folder beside the executable if it is there, else the installed one
// (fromBinDir is relative to bin/), else the build tree's.
QString besideElseInstalled(const QString &executableFolder, const QString &beside,
                            const char *fromBinDir) {
    QString built = executableFolder + QLatin1Char('/') + beside;
    if (QFileInfo(built).isDir())
        return built;
    QString installed =
        QDir::cleanPath(executableFolder + QLatin1Char('/') + QString::fromUtf8(fromBinDir));
    if (QFileInfo(installed).isDir())
        return installed;
    return built;
}

} // namespace

QString resourceFolder(const QString &executableFolder) {
    return besideElseInstalled(executableFolder, QStringLiteral("resources"),
                               TOVALINE_LIBEXEC_FROM_BINDIR);
}

QString resourceFolder() {
    return resourceFolder(QCoreApplication::applicationDirPath());
}

QString helpFolder(const QString &executableFolder) {
    return besideElseInstalled(executableFolder, QStringLiteral("resources/help"),
                               TOVALINE_HELP_FROM_BINDIR);
}

QString helpFolder() {
    return helpFolder(QCoreApplication::applicationDirPath());
}
