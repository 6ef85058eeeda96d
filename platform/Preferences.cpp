#include "platform/Preferences.h"

#include <QFile>
#include <QFileInfo>

Preferences &Preferences::standardUserDefaults() {
    static Preferences shared;
    return shared;
}

namespace {
std::unique_ptr<QSettings> nativeStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Tovaline",
                                       "Tovaline");
}
} // namespace

Preferences::Preferences() : store(nativeStore()) {}

Preferences::Preferences(const QString &iniFile)
    : store(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

void Preferences::registerDefaults(const QVariantMap &defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered.insert(it.key(), it.value());
}

QVariant Preferences::objectForKey(const QString &key) const {
    QVariant stored = store->value(key);
    if (stored.isValid())
        return stored;
    return registered.value(key);
}

bool Preferences::setObject(const QVariant &value, const QString &key) {
    // QSettings keeps its first error for good, and what it learnt of its file when it was
    // made: after a failure a new one asks anew. What was set stays in QSettings' shared
    // cache, answered for the rest of this run.
    if (unwritable)
        store = store->format() == QSettings::IniFormat
                    ? std::make_unique<QSettings>(store->fileName(), QSettings::IniFormat)
                    : nativeStore();
    store->setValue(key, value);
    return write();
}

bool Preferences::write() {
    store->sync();
    unwritable = store->status() != QSettings::NoError;
    if (!unwritable)
        told = false;
    return !unwritable;
}

QString Preferences::unwritableOnce() {
    if (!unwritable || told)
        return {};
    told = true;
    return whyUnwritable();
}

QString Preferences::whyUnwritable() const {
    const QString file = store->fileName();
    const QFileInfo info(file);
    if (info.isDir())
        return QStringLiteral("%1 is a folder").arg(file);
    // The store is written anew beside itself and renamed: its folder must take new files.
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    if (!QFileInfo(folder).isWritable())
        return QStringLiteral("the folder %1 cannot be written").arg(folder);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("%1 cannot be written (%2)").arg(file, f.errorString());
    return QStringLiteral("%1 cannot be written").arg(file);
}

void Preferences::synchronize() {
    write();
}

void Preferences::removeAllStoredValues() {
    store->clear();
    write();
}
