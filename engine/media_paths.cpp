#include "engine/media_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "Permission denied" as it reads after a colon: "permission denied".
QString errorText(int error) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// Zero when the folder can be listed, else why not.
int listError(const QString &folder) {
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return errno;
    ::closedir(listing);
    return 0;
}

class Collector {
public:
    Collector(const QStringList &extensions, NamedPaths named)
        : extensions(extensions), named(named) {}

    void visit(const QFileInfo &entry, bool namedDirectly) {
        if (entry.isDir()) {
            folder(entry);
            return;
        }
        const bool media = extensions.contains(entry.suffix(), Qt::CaseInsensitive);
        // A regular file counts by its name; anything else named or named like a medium
        // is kept for its reason.
        const bool keep = entry.isFile() ? media || (namedDirectly && named == NamedPaths::All)
                                         : media || namedDirectly;
        if (keep)
            add(entry);
    }

    QStringList found;

private:
    void folder(const QFileInfo &entry) {
        // A link back to a folder above would never end, and one to a folder beside would
        // list its files twice.
        const QString canonical = entry.canonicalFilePath();
        if (canonical.isEmpty() || folders.contains(canonical))
            return;
        folders.insert(canonical);
        if (listError(entry.absoluteFilePath()) != 0) {
            add(entry);
            return;
        }
        const QFileInfoList entries =
            QDir(entry.absoluteFilePath())
                .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden |
                                   QDir::System,
                               QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &child : entries)
            visit(child, false);
    }

    void add(const QFileInfo &entry) {
        const QString canonical = entry.canonicalFilePath();
        const QString key = canonical.isEmpty() ? entry.absoluteFilePath() : canonical;
        if (files.contains(key))
            return;
        files.insert(key);
        found << entry.absoluteFilePath();
    }

    const QStringList &extensions;
    const NamedPaths named;
    QSet<QString> folders;
    QSet<QString> files;
};

} // namespace

QStringList collectMediaPaths(const QStringList &paths, const QStringList &extensions,
                              NamedPaths named) {
    Collector collector(extensions, named);
    for (const QString &path : paths)
        collector.visit(QFileInfo(path), true);
    return collector.found;
}

QString unreadableReason(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0)
        return QStringLiteral("cannot be read: ") + errorText(errno);
    // Nothing but a regular file is opened: opening a device can do things.
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("is a named pipe, not a regular file");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("is a device, not a regular file");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("is a socket, not a regular file");
    if (S_ISDIR(status.st_mode)) {
        if (const int error = listError(path); error != 0)
            return QStringLiteral("cannot be read: ") + errorText(error);
        return QStringLiteral("is a folder, not a regular file");
    }
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("is not a regular file");
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("cannot be read: ") + errorText(errno);
    ::close(fd);
    return {};
}
