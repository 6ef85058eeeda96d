#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "settings/presets.h"

class Preferences;

// Position of the first entry equal to the value, or -1.
int getIndex(const QString &value, const QStringList &array);

// The vocabulary of the conversion settings: the option tables, the presets and their
// values (from presetTable()), the registered preference defaults and the custom values
// per output kind.
// Value lists are in slot order: audio bitrate, channel title, sample rate, video
// bitrate, frame rate, frame size.
class SettingsModel {
public:
    QStringList channels;
    QStringList fps;
    QStringList size;
    QStringList audioBitrate;
    QStringList asrate;
    QStringList vbitrate;
    QStringList schedule;
    QHash<QString, QStringList> dictionary_1;
    QHash<QString, QStringList> orgDictionary_1;
    QVariantMap dict;
    Preferences *udefault = nullptr;
    QStringList anArrayMP4;
    QStringList anArrayMP3;
    QStringList anArrayAAC;

    static QStringList defaultValueList();

    // Builds the registered defaults ("path" is the default output folder) and registers
    // them with the store.
    void initUDefault(Preferences &store, const QString &defaultDirectory);
    void initController();
    void scheduleSettings();
    void initCustomOptionValues();
    void deallocCustomOptionValues();

    // The stored output folder, always ending in "/". A value that is no folder path (an
    // empty or damaged preference) answers the default folder, so no output is ever written
    // relative to wherever the application happens to run.
    QString outputFolder() const;

    // A stored custom list; anything but a list of six texts (a preference file damaged
    // or edited by hand) answers the registered default, so no one indexes past its end.
    QStringList customList(const QString &key) const;

    // The custom-value array a preset's customKey names (anArrayMP4, anArrayMP3 or
    // anArrayAAC); null for a key that names none.
    QStringList *customArray(const QString &key);
};
