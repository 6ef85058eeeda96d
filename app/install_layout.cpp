#include "app/install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString desktopId() {
    return QStringLiteral("io.github.tovaline.Tovaline");
}

QIcon applicationIcon() {
    QIcon builtIn;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(desktopId()));
    return QIcon::fromTheme(desktopId(), builtIn);
}

QString resourceFolder(const QString &executableFolder) {
    QString beside = executableFolder + QStringLiteral("/resources");
    if (QFileInfo(beside).isDir())
        return beside;
    QString installed = QDir::cleanPath(executableFolder + QLatin1Char('/') +
                                        QStringLiteral(TOVALINE_RESOURCES_FROM_BINDIR));
    if (QFileInfo(installed).isDir())
        return installed;
    return beside;
}

QString resourceFolder() {
    return resourceFolder(QCoreApplication::applicationDirPath());
}
