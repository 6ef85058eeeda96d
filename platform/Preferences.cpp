#include "platform/Preferences.h"

Preferences &Preferences::standardUserDefaults() {
    static Preferences shared;
    return shared;
}

Preferences::Preferences()
    : store(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Tovaline",
                                        "Tovaline")) {}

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

void Preferences::setObject(const QVariant &value, const QString &key) {
    store->setValue(key, value);
}

void Preferences::synchronize() {
    store->sync();
}

void Preferences::removeAllStoredValues() {
    store->clear();
}
