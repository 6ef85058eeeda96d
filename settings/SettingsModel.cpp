/*
 * Holds the preset value lists for the controls and the user's custom presets. initUDefault
 * registers defaults for the output path, the preset title and each custom preset, then points the
 * model at the store; until then, reads fall back to the preset defaults. customList accepts a
 * stored custom preset only as a list of six texts. outputFolder accepts a stored path only when
 * it starts with a slash.
 */
#include "settings/SettingsModel.h"

#include "encoder/protocol.h"
#include "platform/Preferences.h"

// Returns the position of the first text equal to value, or -1 when none matches.
int getIndex(const QString &value, const QStringList &array) {
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (array[i] == value)
            return static_cast<int>(i);
    }
    return -1;
}

QStringList SettingsModel::defaultValueList() {
    return defaultPresetValues();
}

void SettingsModel::initUDefault(Preferences &store, const QString &defaultDirectory) {
    QVariantMap mdict;
    mdict.insert(prefkeys::Path, defaultDirectory);
    mdict.insert(prefkeys::Setting, defaultPresetTitle());
    for (const PresetDescription &preset : presetTable()) {
        if (preset.hasCustomValues())
            mdict.insert(preset.customKey, preset.values);
    }
    dict = mdict;
    // The store is kept by pointer and is not owned, so it must outlive the model.
    udefault = &store;
    udefault->registerDefaults(dict);
}

void SettingsModel::initController() {
    // Ascending, as a slider reads them; a value's position is only where it shows; what is
    // stored is its text.
    channels = {"1(Mono)", "2(Stereo)", "5.1(Dolby)"};
    fps = {"15", "20", "23.97", "25", "30", QString::fromLatin1(protocol::FrameRateOfSource)};
    size = {"Custom Size", "320*240", "640*480", "854*480", "1280*720", "1920*1080"};
    audioBitrate = {"48", "64", "128", "160", "192", "256", "320"};
    asrate = {"22050", "24000", "44100", "48000"};
    vbitrate = {"512", "1000", "1200", "1500", "2000", "2500", "6000"};
    orgDictionary_1 = {{"channels", channels},         {"fps", fps},       {"size", size},
                       {"audioBitrate", audioBitrate}, {"asrate", asrate}, {"vbitrate", vbitrate}};
}

// Maps each preset title to its values: fixed presets to their table values, and custom ones to
// what customList reads now. Calling this again therefore picks up stored changes.
void SettingsModel::scheduleSettings() {
    schedule.clear();
    dictionary_1.clear();
    for (const PresetDescription &preset : presetTable()) {
        schedule << preset.title;
        dictionary_1.insert(preset.title, preset.hasCustomValues() ? customList(preset.customKey)
                                                                   : preset.values);
    }
}

void SettingsModel::initCustomOptionValues() {
    anArrayMP4 = customList(prefkeys::CustomSetting);
    anArrayMP3 = customList(prefkeys::CustomMP3);
    anArrayAAC = customList(prefkeys::CustomAAC);
}

void SettingsModel::deallocCustomOptionValues() {
    anArrayMP4.clear();
    anArrayMP3.clear();
    anArrayAAC.clear();
}

QStringList SettingsModel::customList(const QString &key) const {
    const QVariant stored = udefault ? udefault->objectForKey(key) : QVariant();
    QStringList list;
    // A stored list may come back as a string list or as a variant list; a variant list is taken
    // only if every item is text.
    if (stored.metaType().id() == QMetaType::QStringList) {
        list = stored.toStringList();
    } else if (stored.metaType().id() == QMetaType::QVariantList) {
        const QVariantList items = stored.toList();
        bool allText = true;
        for (const QVariant &v : items)
            allText = allText && v.metaType().id() == QMetaType::QString;
        if (allText)
            list = stored.toStringList();
    }
    // Anything but six values falls back to the registered default for the key, or to the preset
    // defaults when none is registered. A five-item stored list is discarded whole.
    if (list.size() != 6)
        return dict.value(key, defaultValueList()).toStringList();
    // "Custom Size" only opens the size dialog: as a stored size it would reach the encoder.
    if (list[5] == QLatin1String("Custom Size"))
        list[5] = defaultValueList()[5];
    return list;
}

QStringList *SettingsModel::customArray(const QString &key) {
    if (key == prefkeys::CustomSetting)
        return &anArrayMP4;
    if (key == prefkeys::CustomMP3)
        return &anArrayMP3;
    if (key == prefkeys::CustomAAC)
        return &anArrayAAC;
    return nullptr;
}

QString SettingsModel::outputFolder() const {
    const QVariant stored = udefault ? udefault->objectForKey(prefkeys::Path) : QVariant();
    QString folder = stored.metaType().id() == QMetaType::QString ? stored.toString() : QString();
    // A stored value that is not text, or does not start with '/', gives way to the registered
    // path. Either way the result ends in a slash: "/data/out" gives "/data/out/".
    if (!folder.startsWith('/'))
        folder = dict.value(prefkeys::Path).toString();
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}
