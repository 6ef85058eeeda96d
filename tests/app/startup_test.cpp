// The window as it opens: title, buttons, and the settings brought back from the preferences.
#include "window_fixture.h"

#include "app/MyDocument.h"
#include "platform/Preferences.h"
#include "settings/SettingsModel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSlider>
#include <QToolButton>

namespace {

// What one option control shows: its text, its slider tick (-1 for a popup), and whether
// the user can change it.
struct Shown {
    QString text;
    int tick;
    bool enabled;

    bool operator==(const Shown &) const = default;
};

void PrintTo(const Shown &s, std::ostream *os) {
    *os << '"' << s.text.toStdString() << "\" tick " << s.tick
        << (s.enabled ? " enabled" : " disabled");
}

Shown popup(const QComboBox *c) {
    return {c->currentText(), -1, c->isEnabled()};
}

Shown slider(const QSlider *s, const QLineEdit *field) {
    return {field->text(), s->value(), s->isEnabled()};
}

// The six option controls in the order audio bitrate, channels, sample rate, video bitrate,
// frame rate, frame size.
std::vector<Shown> optionControls(const oak_winctrl &w) {
    return {slider(w.slider_abitrate, w.text_abitrate),
            popup(w.button_channel),
            slider(w.slider_asrate, w.text_asrate),
            slider(w.slider_vbitrate, w.text_vbitrate),
            popup(w.button_fps),
            popup(w.button_size)};
}

class StartupTest : public WindowTest {};

const std::vector<Shown> commendShown{{"192", 4, false},   {"2(Stereo)", -1, false},
                                      {"44100", 2, false}, {"1500", 3, false},
                                      {"25", -1, false},   {"320*240", -1, false}};

TEST_F(StartupTest, TitleIsTovalineWithOrWithoutADocument) {
    EXPECT_EQ(makeWindow().windowTitle(), "Tovaline");

    MyDocument document;
    document.makeWindowControllers();
    ASSERT_NE(document.mainwinctrl, nullptr);
    EXPECT_EQ(document.mainwinctrl->windowTitle(), "Tovaline");
}

TEST_F(StartupTest, FirstStartShowsTheCommendPresetDisabledAndTheDefaultFolder) {
    oak_winctrl &w = makeWindow();
    EXPECT_EQ(w.button_setting->currentIndex(), 2);
    EXPECT_EQ(w.button_setting->currentText(), "iPod Video Commend Quality");
    EXPECT_EQ(optionControls(w), commendShown);

    const QString folder = QDir::homePath() + "/Converted Files/";
    EXPECT_EQ(w.text_save->text(), folder);
    EXPECT_TRUE(QDir(folder).exists());

    EXPECT_TRUE(w.mediaFiles.isEmpty());
    EXPECT_EQ(w.indicator->minimum(), 0);
    EXPECT_EQ(w.indicator->maximum(), 10000);
    EXPECT_EQ(w.indicator->value(), 0);
}

// An audio preset shows its own remembered values for the audio options and nothing for the
// video ones, which cannot be changed.
TEST_F(StartupTest, RestoresAnAudioPresetWithItsOwnValuesAndNoVideoOptions) {
    const struct {
        QString title;
        QString key;
        int index;
    } cases[] = {{"AAC - Advanced Audio Codeing (*.aac)", "customAAC", 7},
                 {"MP3 - MPEG Layer - 3 Audio(*.mp3)", "customMP3", 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Preferences &store = Preferences::standardUserDefaults();
        store.removeAllStoredValues();
        store.setObject(c.title, "setting");
        store.setObject(QStringList{"64", "1(Mono)", "22050", "2500", "30", "640*480"}, c.key);

        oak_winctrl &w = makeWindow();
        EXPECT_EQ(w.button_setting->currentIndex(), c.index);
        const std::vector<Shown> expected{{"64", 1, true},    {"1(Mono)", -1, true},
                                          {"22050", 0, true}, {"", 0, false},
                                          {"", -1, false},    {"", -1, false}};
        EXPECT_EQ(optionControls(w), expected);
    }
}

TEST_F(StartupTest, RestoresTheCustomPresetWithEveryOptionEnabled) {
    Preferences &store = Preferences::standardUserDefaults();
    store.setObject("Custom MP4 Video for iPod", "setting");
    store.setObject(QStringList{"320", "5.1(Dolby)", "48000", "2500", "30", "640*480"},
                    "customsetting");

    oak_winctrl &w = makeWindow();
    EXPECT_EQ(w.button_setting->currentIndex(), 5);
    const std::vector<Shown> expected{{"320", 6, true},   {"5.1(Dolby)", -1, true},
                                      {"48000", 3, true}, {"2500", 5, true},
                                      {"30", -1, true},   {"640*480", -1, true}};
    EXPECT_EQ(optionControls(w), expected);
}

// A stored H.264 title is restored as the fixed video preset it is, and the stored custom
// lists are left as they were.
TEST_F(StartupTest, RestoresAStoredH264PresetWithItsFixedValues) {
    const QStringList stored{"320", "5.1(Dolby)", "48000", "2500", "30", "640*480"};
    const struct {
        QString title;
        int index;
        std::vector<Shown> shown;
    } cases[] = {
        {"Phone and Tablet (H.264 720p)",
         8,
         {{"160", 3, false},
          {"2(Stereo)", -1, false},
          {"48000", 3, false},
          {"2500", 5, false},
          {"source", -1, false},
          {"1280*720", -1, false}}},
        {"TV (H.264 1080p)",
         9,
         {{"192", 4, false},
          {"2(Stereo)", -1, false},
          {"48000", 3, false},
          {"6000", 6, false},
          {"source", -1, false},
          {"1920*1080", -1, false}}},
        {"Web and Sharing (H.264 480p, Small Files)",
         10,
         {{"128", 2, false},
          {"2(Stereo)", -1, false},
          {"44100", 2, false},
          {"1000", 1, false},
          {"source", -1, false},
          {"854*480", -1, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Preferences &store = Preferences::standardUserDefaults();
        store.removeAllStoredValues();
        store.setObject(c.title, "setting");
        store.setObject(stored, "customsetting");

        oak_winctrl &w = makeWindow();
        EXPECT_EQ(w.button_setting->currentIndex(), c.index);
        EXPECT_EQ(w.button_setting->currentText(), c.title);
        EXPECT_EQ(optionControls(w), c.shown);
        EXPECT_EQ(store.objectForKey("setting").toString(), c.title);
        EXPECT_EQ(store.objectForKey("customsetting").toStringList(), stored);
    }
}

// A preference file damaged or edited by hand must not leave the window without a preset.
TEST_F(StartupTest, DamagedStoredPresetOpensWithTheCommendPreset) {
    const QVariant damaged[] = {QString("Nonsense"), QString(""),
                                QString("ipod video commend quality"),
                                QString("Custom MP4 Video for iPod "), QVariant(42)};
    for (const QVariant &value : damaged) {
        SCOPED_TRACE(value.toString().toStdString());
        Preferences::standardUserDefaults().setObject(value, "setting");
        oak_winctrl &w = makeWindow();
        EXPECT_EQ(w.button_setting->currentIndex(), 2);
        EXPECT_EQ(w.button_setting->currentText(), "iPod Video Commend Quality");
        EXPECT_EQ(optionControls(w), commendShown);
    }
}

// A store that cannot be written (here a folder stands where its file goes): the choices
// hold for this run, and the user is told once, with the reason.
TEST_F(StartupTest, ChoicesThatCannotBeStoredAreSaidOnceWithTheReason) {
    const QString file =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tovaline", "Tovaline").fileName();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    makeWindow();
    choosePreset(presets::MP3);
    QCoreApplication::processEvents();
    choosePreset(presets::Highest);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Sorry!");
    EXPECT_EQ(alerts[0].second, "Your choices will not be remembered when Tovaline closes: " +
                                    file + " is a folder.");
    EXPECT_EQ(Preferences::standardUserDefaults().objectForKey("setting").toString(),
              presets::Highest);

    // Writable again: a later failure would be told again.
    ASSERT_TRUE(QDir(file).removeRecursively());
    choosePreset(presets::AAC);
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    choosePreset(presets::Lowest);
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.size(), 2u);
    ASSERT_TRUE(QDir(file).removeRecursively());
}

} // namespace
