#include "engine/media_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

bool isMedia(const QFileInfo &file, const QStringList &extensions) {
    return file.isFile() && extensions.contains(file.suffix(), Qt::CaseInsensitive);
}

void collect(const QFileInfo &entry, const QStringList &extensions, QSet<QString> &visited,
             QStringList &found) {
    if (!entry.isDir()) {
        if (isMedia(entry, extensions))
            found << entry.absoluteFilePath();
        return;
    }
    // A link back to a folder above would never end.
    const QString canonical = entry.canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QFileInfoList entries =
        QDir(entry.absoluteFilePath())
            .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &child : entries)
        collect(child, extensions, visited, found);
}

} // namespace

QStringList collectMediaPaths(const QStringList &paths, const QStringList &extensions) {
    QStringList found;
    QSet<QString> visited;
    for (const QString &path : paths)
        collect(QFileInfo(path), extensions, visited, found);
    return found;
}
