/*
 * Tests SettingsModel against a Preferences store kept in an ini file inside a fresh temporary
 * folder. Every test builds the model with the same four calls, in the same order. Values meant to
 * exist before construction are written and synchronized by a separate Preferences in an inner
 * scope, so the store opened afterwards reads them from the file. The checks cover registered
 * defaults, the preset tables and their lookups through getIndex, stored custom lists (good,
 * damaged or changed while running), and how the output folder is resolved.
 */
#include "platform/Preferences.h"
#include "settings/SettingsModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder, so the ini file exists only once something has been
// synchronized into it.
class SettingsModelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString iniFile() const { return dir.path() + "/prefs.ini"; }

    // Builds the model the way the window's construction does.
    SettingsModel build(Preferences &store) {
        SettingsModel m;
        // The second argument is the default output folder. The "path" key and outputFolder answer
        // it whenever nothing usable is stored.
        m.initUDefault(store, "/home/me/Converted Files/");
        m.initController();
        m.scheduleSettings();
        m.initCustomOptionValues();
        return m;
    }
};

// The six values in slot order: audio bitrate, channels, sample rate, video bitrate, fps and size,
// matching the keys listed in TablesPresetsAndLookups. Each custom list answers these when nothing
// is stored for it or the stored value is unusable.
const QStringList defaults{"192", "2(Stereo)", "44100", "1500", "25", "320*240"};

TEST_F(SettingsModelTest, EmptyStoreAnswersRegisteredDefaultsAndRegisteringWritesNothing) {
    Preferences store(iniFile());
    const SettingsModel m = build(store);
    EXPECT_EQ(store.objectForKey("setting").toString(), "iPod Video Commend Quality");
    EXPECT_EQ(store.objectForKey("path").toString(), "/home/me/Converted Files/");
    for (const char *key : {"customsetting", "customMP3", "customAAC"})
        EXPECT_EQ(store.objectForKey(key).toStringList(), defaults) << key;
    EXPECT_EQ(m.anArrayMP4, defaults);
    EXPECT_EQ(m.anArrayMP3, defaults);
    EXPECT_EQ(m.anArrayAAC, defaults);
    // Registering defaults writes nothing, so synchronizing leaves no file behind.
    store.synchronize();
    EXPECT_FALSE(QFile::exists(iniFile()));
}

TEST_F(SettingsModelTest, TablesPresetsAndLookups) {
    Preferences store(iniFile());
    const SettingsModel m = build(store);
    // The eight keep their positions, so a stored choice selects the same preset; the
    // H.264 presets follow them.
    EXPECT_EQ(m.schedule,
              QStringList({presets::Lowest, presets::Lower, presets::Commend, presets::Higher,
                           presets::Highest, presets::CustomMP4, presets::MP3, presets::AAC,
                           presets::Phone, presets::TV, presets::Web}));
    // The H.264 presets put "source" in the fps slot rather than a number.
    EXPECT_EQ(m.dictionary_1.value(presets::Phone),
              QStringList({"160", "2(Stereo)", "48000", "2500", "source", "1280*720"}));
    EXPECT_EQ(m.dictionary_1.value(presets::TV),
              QStringList({"192", "2(Stereo)", "48000", "6000", "source", "1920*1080"}));
    EXPECT_EQ(m.dictionary_1.value(presets::Web),
              QStringList({"128", "2(Stereo)", "44100", "1000", "source", "854*480"}));
    EXPECT_EQ(m.dictionary_1.value(presets::Highest),
              QStringList({"320", "5.1(Dolby)", "48000", "2500", "30", "640*480"}));
    EXPECT_EQ(m.dictionary_1.value(presets::Lower)[4], "23.97");
    // orgDictionary_1 maps each slot key to the table of values that slot may hold.
    EXPECT_EQ(m.orgDictionary_1.value("asrate"), m.asrate);

    // Every fixed and registered value is an entry of its table, slot by slot.
    const QStringList keys{"audioBitrate", "channels", "asrate", "vbitrate", "fps", "size"};
    for (const QString &title : m.schedule) {
        const QStringList values = m.dictionary_1.value(title);
        ASSERT_EQ(values.size(), 6) << title.toStdString();
        // getIndex answers -1 for a value missing from the table, so a preset value outside its
        // slot's table fails here.
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_NE(getIndex(values[slot], m.orgDictionary_1.value(keys[slot])), -1)
                << title.toStdString() << " slot " << slot;
    }

    // getIndex answers the position in the list: "25" is at 3 and "23.97" at 2 in the fps table,
    // and the size table opens with "Custom Size" at 0.
    EXPECT_EQ(getIndex("25", m.fps), 3);
    EXPECT_EQ(getIndex("23.97", m.fps), 2);
    EXPECT_EQ(getIndex("Custom Size", m.size), 0);
    EXPECT_EQ(getIndex("640*480", m.size), 2);
    EXPECT_EQ(getIndex("24", m.fps), -1);
    // "As the source" comes after the rates; the sliders' tables stay in ascending order,
    // with the H.264 presets' values in their places.
    EXPECT_EQ(m.fps.indexOf("source"), 5);
    // Entries are compared through toInt, so each slider's table must rise numerically, not just
    // as text.
    for (const QStringList *slider : {&m.audioBitrate, &m.asrate, &m.vbitrate}) {
        for (qsizetype i = 1; i < slider->size(); ++i)
            EXPECT_LT(slider->at(i - 1).toInt(), slider->at(i).toInt())
                << slider->join(' ').toStdString();
    }
    EXPECT_EQ(getIndex("25", QStringList()), -1);
}

// What the rest of the program asks of each preset, checked once for every entry.
TEST_F(SettingsModelTest, EveryPresetIsDescribedOnceAndWholly) {
    Preferences store(iniFile());
    SettingsModel m = build(store);
    // The table's order must equal the schedule, which is checked after the loop.
    const QList<PresetDescription> &table = presetTable();
    QStringList titles;
    for (const PresetDescription &p : table) {
        SCOPED_TRACE(p.title.toStdString());
        EXPECT_FALSE(titles.contains(p.title));
        titles << p.title;
        // presetNamed hands back the table's own entry, so the addresses match.
        EXPECT_EQ(&presetNamed(p.title), &p);
        EXPECT_EQ(p.values.size(), SlotCount);
        EXPECT_FALSE(p.audioCodec.isEmpty());
        EXPECT_TRUE(p.format == "mp4" || p.format == "mp3" || p.format == "aac");
        EXPECT_EQ(p.isVideo(), p.format == "mp4");
        // A run stores one of the three custom lists, and only changeable values are kept.
        EXPECT_NE(m.customArray(p.customKey), nullptr);
        // Every slot that is written back must also be a slot that opens.
        EXPECT_EQ(p.writesBack & ~p.opens, Slots());
        // An audio preset has no video value to change or to keep.
        if (!p.isVideo()) {
            EXPECT_EQ((p.opens | p.writesBack) & ~AudioSlots, Slots());
        }
    }
    EXPECT_EQ(titles, m.schedule);
    // A title none of ours is the preset chosen before any was stored.
    EXPECT_EQ(presetNamed("iPod Video").title, store.objectForKey("setting").toString());
    // customArray answers null for any key that is not one of the three custom lists.
    EXPECT_EQ(m.customArray("setting"), nullptr);
}

TEST_F(SettingsModelTest, ValuesStoredBeforeConstructionAreReadAtConstruction) {
    const QStringList mine{"320", "5.1(Dolby)", "48000", "2500", "30", "640*480"};
    {
        Preferences earlier(iniFile());
        earlier.setObject(mine, "customsetting");
        earlier.setObject(QStringList{"64", "1(Mono)", "22050", "1500", "25", "320*240"},
                          "customMP3");
        // "setting" is stored as well, to show a stored choice replaces the registered default.
        earlier.setObject("iPod Video Higher Quality", "setting");
        earlier.synchronize();
    }
    Preferences store(iniFile());
    SettingsModel m = build(store);
    EXPECT_EQ(m.dictionary_1.value(presets::CustomMP4), mine);
    EXPECT_EQ(m.anArrayMP4, mine);
    EXPECT_EQ(m.anArrayMP3[0], "64");
    // Nothing was stored for the AAC list, so it keeps the defaults.
    EXPECT_EQ(m.anArrayAAC, defaults);
    EXPECT_EQ(store.objectForKey("setting").toString(), "iPod Video Higher Quality");

    // A value stored while running shows in the presets only at the next start.
    store.setObject(QStringList{"48", "1(Mono)", "22050", "512", "15", "320*240"}, "customsetting");
    // m keeps the presets it read when it was built; only a fresh build picks up the new list.
    EXPECT_EQ(m.dictionary_1.value(presets::CustomMP4), mine);
    EXPECT_EQ(build(store).dictionary_1.value(presets::CustomMP4)[0], "48");
}

// Three kinds of damage: a plain text instead of a list, a list of two values, and six numbers
// instead of texts. Each one answers the defaults.
TEST_F(SettingsModelTest, DamagedStoredListsAnswerTheirDefaults) {
    {
        Preferences earlier(iniFile());
        earlier.setObject("just one text", "customsetting");
        earlier.setObject(QStringList{"192", "2(Stereo)"}, "customMP3");
        earlier.setObject(QVariantList{1, 2, 3, 4, 5, 6}, "customAAC");
        earlier.synchronize();
    }
    Preferences store(iniFile());
    const SettingsModel m = build(store);
    EXPECT_EQ(m.anArrayMP4, defaults);
    EXPECT_EQ(m.anArrayMP3, defaults);
    EXPECT_EQ(m.anArrayAAC, defaults);
    // The MP3 preset takes its values from the MP3 custom list, so it shows those defaults too.
    EXPECT_EQ(m.dictionary_1.value(presets::MP3), defaults);
}

TEST_F(SettingsModelTest, AStoredCustomSizeEntryIsReadAsTheDefaultSize) {
    const QStringList stored{"64", "1(Mono)", "22050", "512", "15", "Custom Size"};
    {
        Preferences earlier(iniFile());
        earlier.setObject(stored, "customsetting");
        earlier.synchronize();
    }
    Preferences store(iniFile());
    const SettingsModel m = build(store);
    QStringList expected = stored;
    // The stored "Custom Size" entry in the size slot is replaced by the default size, both in the
    // list and in the preset.
    expected[5] = "320*240";
    EXPECT_EQ(m.anArrayMP4, expected);
    EXPECT_EQ(m.dictionary_1.value(presets::CustomMP4), expected);
}

TEST_F(SettingsModelTest, OutputFolderIsAlwaysAnAbsoluteFolderPath) {
    Preferences store(iniFile());
    const SettingsModel m = build(store);
    // The cases share one store, and each one overwrites "path". The invalid QVariant stores
    // nothing, so it has to run first to see the unset key. An empty text, a relative path and a
    // list of paths all fall back to the default folder, while a missing trailing slash is added.
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(), "/home/me/Converted Files/"},
        {QString("/media/player/"), "/media/player/"},
        {QString("/"), "/"},
        {QString("/media/player"), "/media/player/"}, // edited by hand: still inside it
        {QString(""), "/home/me/Converted Files/"},
        {QString("relative/dir/"), "/home/me/Converted Files/"},
        {QStringList{"/a/", "/b/"}, "/home/me/Converted Files/"},
    };
    for (const auto &[stored, folder] : cases) {
        if (stored.isValid())
            store.setObject(stored, "path");
        // outputFolder reads the store on each call, so the const model built before the loop sees
        // each new value.
        EXPECT_EQ(m.outputFolder(), folder) << stored.toString().toStdString();
    }
}

} // namespace
