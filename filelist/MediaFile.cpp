/*
 * Splits a path into the record's full path, file name and folder, and maps each table key to the
 * matching field. Keys with no matching field give empty text.
 */
#include "filelist/MediaFile.h"

#include <QStringList>

void MediaFile::parseFilePath(const QString &path) {
    setFullPath(path);
    const QStringList parts = path.split('/');
    setFileName(parts.last());
    // A path of exactly two parts, such as "a/clip.mpg", is given the folder "/" rather than "a/".
    if (parts.size() == 2) {
        setPartPath("/");
        return;
    }
    QString folder;
    // Rejoins every part but the last, each with a trailing slash: "/a/b/clip.mpg" splits into "",
    // "a", "b", "clip.mpg" and gives "/a/b/".
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        folder += parts[i] + '/';
    setPartPath(folder);
}

QString MediaFile::valueForKey(const QString &key) const {
    if (key == QLatin1String("fileName"))
        return fileName_;
    if (key == QLatin1String("duration"))
        return duration_;
    if (key == QLatin1String("targetFormat"))
        return targetFormat_;
    if (key == QLatin1String("status"))
        return status_;
    if (key == QLatin1String("fullPath"))
        return fullPath_;
    if (key == QLatin1String("partPath"))
        return partPath_;
    return {};
}
