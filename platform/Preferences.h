#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// The user's preference store: values kept by QSettings, plus an in-memory map of
// registered defaults that answers for keys never stored. Registering writes nothing.
class Preferences {
public:
    // The store of organisation and application "Tovaline", shared by every window.
    static Preferences &standardUserDefaults();

    // A store kept in the given file (tests, tools).
    explicit Preferences(const QString &iniFile);

    void registerDefaults(const QVariantMap &defaults);
    QVariant objectForKey(const QString &key) const;
    // Stores the value and writes the store at once, so that a store that cannot be written
    // is known when it matters. False when it could not be written.
    bool setObject(const QVariant &value, const QString &key);
    // Why the store could not be written, the first time after it last could: a person is
    // told once, not at every choice. Empty otherwise.
    QString unwritableOnce();
    // Writes pending values to disk now.
    void synchronize();
    // Forgets every stored value (the registered defaults stay).
    void removeAllStoredValues();

private:
    Preferences();
    bool write();
    QString whyUnwritable() const;

    std::unique_ptr<QSettings> store;
    QVariantMap registered;
    bool unwritable = false;
    bool told = false;
};
