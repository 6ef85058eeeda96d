// Choosing a preset: what the option controls show and allow, the stored choice, and the
// target formats of the listed files, during a run too.
#include "platform/Preferences.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <utility>

namespace {

// The custom preset's list as stored by an earlier run: unlike any fixed preset.
const QStringList StoredCustom{"256", "1(Mono)", "48000", "2000", "23.97", "640*480"};

class PresetTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Preferences::standardUserDefaults().setObject(StoredCustom, prefkeys::CustomSetting);
        makeWindow();
    }

    int tick(QSlider *slider) const { return slider->value() / window->getIncrease(slider); }

    int conversions() const {
        int count = 0;
        for (const QStringList &call : encoderCalls())
            count += call.size() > 2 ? 1 : 0;
        return count;
    }
};

TEST_F(PresetTest, EachPresetShowsItsValuesWithItsEnablingRules) {
    struct Shown {
        QString preset;
        // channel, frame rate, size, audio bitrate, sample rate, video bitrate
        QList<bool> enabled;
        QStringList popups; // channel, frame rate, size
        QList<int> ticks;   // audio bitrate, sample rate, video bitrate
        QStringList fields; // the same three
    };
    // In this order, so that every kind of preset follows another kind.
    const Shown cases[] = {
        {presets::Highest,
         {false, false, false, false, false, false},
         {"5.1(Dolby)", "30", "640*480"},
         {6, 3, 5},
         {"320", "48000", "2500"}},
        {presets::MP3,
         {true, false, false, true, true, false},
         {"2(Stereo)", "", ""},
         {4, 2, 0},
         {"192", "44100", ""}},
        // A fixed video preset, as the five are.
        {presets::Phone,
         {false, false, false, false, false, false},
         {"2(Stereo)", "source", "1280*720"},
         {3, 3, 5},
         {"160", "48000", "2500"}},
        {presets::CustomMP4,
         {true, true, true, true, true, true},
         {"1(Mono)", "23.97", "640*480"},
         {5, 3, 4},
         {"256", "48000", "2000"}},
        {presets::TV,
         {false, false, false, false, false, false},
         {"2(Stereo)", "source", "1920*1080"},
         {4, 3, 6},
         {"192", "48000", "6000"}},
        {presets::AAC,
         {true, false, false, true, true, false},
         {"2(Stereo)", "", ""},
         {4, 2, 0},
         {"192", "44100", ""}},
        {presets::Web,
         {false, false, false, false, false, false},
         {"2(Stereo)", "source", "854*480"},
         {2, 2, 1},
         {"128", "44100", "1000"}},
        {presets::Lowest,
         {false, false, false, false, false, false},
         {"1(Mono)", "20", "320*240"},
         {1, 1, 0},
         {"64", "24000", "512"}},
    };
    oak_winctrl &w = *window;
    for (const Shown &c : cases) {
        SCOPED_TRACE(c.preset.toStdString());
        choosePreset(c.preset);
        const QList<bool> enabled{w.button_channel->isEnabled(), w.button_fps->isEnabled(),
                                  w.button_size->isEnabled(),    w.slider_abitrate->isEnabled(),
                                  w.slider_asrate->isEnabled(),  w.slider_vbitrate->isEnabled()};
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(QStringList({w.button_channel->currentText(), w.button_fps->currentText(),
                               w.button_size->currentText()}),
                  c.popups);
        EXPECT_EQ(
            QList<int>({tick(w.slider_abitrate), tick(w.slider_asrate), tick(w.slider_vbitrate)}),
            c.ticks);
        EXPECT_EQ(
            QStringList({w.text_abitrate->text(), w.text_asrate->text(), w.text_vbitrate->text()}),
            c.fields);
        EXPECT_EQ(w.udefault->objectForKey(prefkeys::Setting).toString(), c.preset);
    }
    // An empty list has nothing to refuse.
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PresetTest, TheBlankItemsOfAnAudioPresetCannotBeChosenAndGoWithIt) {
    oak_winctrl &w = *window;
    choosePreset(presets::MP3);
    choosePreset(presets::AAC);
    for (QComboBox *popup : {w.button_fps, w.button_size}) {
        // One blank item however often an audio preset is chosen; shown, not choosable.
        EXPECT_EQ(popup->findText(QString()), popup->currentIndex());
        EXPECT_EQ(popup->count(),
                  (popup == w.button_fps ? w.fps : w.SettingsModel::size).size() + 1);
        const Qt::ItemFlags flags = popup->model()->flags(popup->model()->index(
            popup->currentIndex(), popup->modelColumn(), popup->rootModelIndex()));
        EXPECT_FALSE(flags & (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }

    choosePreset(presets::CustomMP4);
    EXPECT_EQ(popupItems(w.button_fps), w.fps);
    EXPECT_EQ(popupItems(w.button_size), w.SettingsModel::size);
    EXPECT_EQ(w.button_fps->currentText(), "23.97");
    EXPECT_EQ(w.button_size->currentText(), "640*480");
    // The source's rate is shown by the H.264 presets only: a custom MPEG-4 picture, which
    // the encoder makes at a given rate, cannot choose it.
    const int source = w.button_fps->findText("source");
    ASSERT_GE(source, 0);
    EXPECT_FALSE(w.button_fps->model()->flags(w.button_fps->model()->index(source, 0)) &
                 (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
}

// The H.264 presets make MP4 files: the listed files' kind, the output's suffix and the
// list the encoder is given, with the picture at its source's rate.
TEST_F(PresetTest, AnH264PresetMakesMP4FilesWithItsList) {
    listFiles({{"a.mpg", ""}});
    for (const QString &title : {presets::Phone, presets::TV, presets::Web}) {
        SCOPED_TRACE(title.toStdString());
        QFile::remove(encoderLog);
        choosePreset(presets::MP3);
        choosePreset(title);
        EXPECT_EQ(column("targetFormat"), QStringList({"mp4"}));
        encode();
        ASSERT_TRUE(waitForRunEnd());
        QStringList list;
        for (const QStringList &call : encoderCalls()) {
            if (call.size() > 2)
                list = call;
        }
        ASSERT_EQ(list.size(), 20);
        EXPECT_TRUE(list.last().endsWith(".mp4")) << list.last().toStdString();
        const QStringList values = presetNamed(title).values;
        EXPECT_EQ(QStringList(
                      {list[3], list[5], list[7], list[9], list[11], list[13], list[15], list[17]}),
                  QStringList(
                      {"aac", values[0], "2", values[2], "h264", values[3], "source", values[5]}));
        EXPECT_EQ(statuses(), QStringList({"finished"}));
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PresetTest, DuringARunOnlyFilesNotYetStartedTakeTheNewFormat) {
    listFiles({{"a.mpg", "touch\nsleep 300\nexit 0\n"}, {"b.mpg", ""}, {"c.mpg", ""}});
    EXPECT_EQ(column("targetFormat"), QStringList({"mp4", "mp4", "mp4"}));
    encode();
    ASSERT_TRUE(waitFor([&] { return encoderRunning() && window->taskOrder == 1; }));

    choosePreset(presets::AAC);
    EXPECT_EQ(column("targetFormat"), QStringList({"mp4", "aac", "aac"}));
    ASSERT_TRUE(waitForRunEnd());
    QStringList suffixes;
    for (const QStringList &call : encoderCalls()) {
        if (call.size() > 2)
            suffixes << call.last().section('.', -1);
    }
    EXPECT_EQ(suffixes, QStringList({"mp4", "aac", "aac"}));

    // Between runs every listed file takes it.
    choosePreset(presets::MP3);
    EXPECT_EQ(column("targetFormat"), QStringList({"mp3", "mp3", "mp3"}));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PresetTest, AVideoPresetWithAudioListedIsRefusedAndStopsTheRun) {
    enum class When { Idle, JustLaunched, Converting };
    for (const When when : {When::Idle, When::JustLaunched, When::Converting}) {
        SCOPED_TRACE(static_cast<int>(when));
        freshWindow();
        alerts.clear();
        QFile::remove(encoderLog);
        choosePreset(presets::MP3);
        listFiles({{"a.mpg", "touch\nhang\n"}, {"b.mp3", ""}, {"c.mpg", ""}});
        if (when != When::Idle)
            encode();
        // JustLaunched: no event handled since the launch, the child's start not yet reported.
        if (when == When::Converting) {
            ASSERT_TRUE(waitFor([&] {
                return encoderRunning() && conversions() == 1 && QFileInfo(outputPath()).size() > 0;
            }));
        }
        const QString output = outputPath();
        // A real alert is modal: events go on while it is open, and nothing new may start.
        bool runOverWhileAlertOpen = false;
        onAlert = [&] {
            runOverWhileAlertOpen = waitFor([&] { return !isRunning(); }, 5000);
        };

        choosePreset(presets::Highest);
        onAlert = nullptr;

        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "WRONG Action!");
        EXPECT_EQ(alerts[0].second, "You can't convert a audio file to a video file!");
        EXPECT_TRUE(runOverWhileAlertOpen);
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(column("targetFormat"), QStringList({"mp3", "mp3", "mp3"}));
        // Stopped as it was launched, the encoder may have written nothing yet.
        const QString stopped = QFile::exists(output) ? "stopped" : "stopped, nothing kept";
        EXPECT_EQ(statuses(),
                  QStringList({when == When::Idle ? "Ready" : stopped, "Ready", "Ready"}));
        EXPECT_LE(conversions(), when == When::Idle ? 0 : 1);
        if (when == When::Converting) {
            EXPECT_EQ(conversions(), 1);
        }
        // The choice itself stands.
        EXPECT_EQ(window->button_setting->currentText(), presets::Highest);
        EXPECT_EQ(window->udefault->objectForKey(prefkeys::Setting).toString(), presets::Highest);
    }
}

} // namespace
