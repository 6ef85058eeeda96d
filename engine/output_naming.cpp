#include "engine/output_naming.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString createFileDirectory(const QString &homeDirectory) {
    static const QString name = QStringLiteral("Converted Files");
    const QString folder = homeDirectory + '/' + name;
    const QStringList entries =
        QDir(homeDirectory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    if (!entries.contains(name))
        QDir().mkdir(folder);
    return folder + '/';
}

QString FormatDateTime(const QDateTime &when) {
    return when.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

namespace {

bool taken(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString appendPath(const QString &inputPath, const QString &suffix, const QString &folder) {
    const QString name = inputPath.section('/', -1);
    const QStringList pieces = name.split('.');
    const QString base = pieces.size() == 2 ? pieces[0] : name.section('.', 0, -2);
    const QString stem = folder + base + '@' + FormatDateTime(clock_seam::now());
    QString candidate = stem + suffix;
    for (int n = 2; taken(candidate); ++n)
        candidate = stem + '-' + QString::number(n) + suffix;
    return candidate;
}
