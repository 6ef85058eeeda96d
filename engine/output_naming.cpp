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

// The longest name one folder entry may have on the file systems we write to, in bytes.
constexpr qsizetype NameMax = 255;

// The longest start of `base` that fits in `bytes` bytes of the file name encoding, cut
// between characters, never inside one.
QString fitBase(const QString &base, qsizetype bytes) {
    if (QFile::encodeName(base).size() <= bytes)
        return base;
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < base.size()) {
        const qsizetype width = base[end].isHighSurrogate() && end + 1 < base.size() ? 2 : 1;
        const qsizetype size = QFile::encodeName(base.mid(end, width)).size();
        if (used + size > bytes)
            break;
        used += size;
        end += width;
    }
    return base.left(end);
}

} // namespace

QString appendPath(const QString &inputPath, const QString &suffix, const QString &folder) {
    const QString name = inputPath.section('/', -1);
    const QStringList pieces = name.split('.');
    const QString base = pieces.size() == 2 ? pieces[0] : name.section('.', 0, -2);
    const QString stamp = '@' + FormatDateTime(clock_seam::now());
    for (int n = 1;; ++n) {
        const QString tail = stamp + (n > 1 ? '-' + QString::number(n) : QString()) + suffix;
        QString candidate = // returned by move
            folder + fitBase(base, NameMax - QFile::encodeName(tail).size()) + tail;
        // Created empty and only if new: the name is ours from now on, and no other window
        // or instance that picks a name in the same second can take it too.
        QFile reservation(candidate);
        if (reservation.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        // Not for want of a free name (no such folder, no right to write): the encoder
        // meets the same problem and says what it is.
        if (!taken(candidate))
            return candidate;
    }
}
