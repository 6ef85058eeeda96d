// The window with the real encoder executable, on tiny media made here.
#include "platform/Preferences.h"
#include "support/media.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// The output folder, with a blank in its name, is stored as the path preference before the window
// is made. The window runs the real encoder. highestBar keeps the highest value the bar reached,
// because the bar goes back to 0 when a run ends.
class EndToEndTest : public WindowTest {
protected:
    QString outDir;
    QString clip;
    int highestBar = 0;

    void SetUp() override {
        WindowTest::SetUp();
        outDir = dir.path() + "/out put/";
        ASSERT_TRUE(QDir().mkpath(outDir));
        Preferences::standardUserDefaults().setObject(outDir, prefkeys::Path);
        makeWindow().realExecPath = QStringLiteral(TOVALINE_ENCODER_PATH);
        QObject::connect(window->indicator, &QProgressBar::valueChanged,
                         [this](int v) { highestBar = std::max(highestBar, v); });
        // A two-second clip; an empty path means it could not be made.
        clip = testmedia::mpeg1Clip(dir.path() + "/my clip.mpg", 2.0);
        ASSERT_FALSE(clip.isEmpty());
    }

    // Converts the listed files and answers the single output the run wrote.
    QString convert() {
        // Reset, so that each conversion checks only its own bar.
        highestBar = 0;
        window->runFFMPEG();
        EXPECT_TRUE(waitForRunEnd(60000));
        EXPECT_EQ(statuses(), QStringList(window->mediaFiles.size(), "finished"));
        EXPECT_GT(highestBar, 0) << "the bar never moved";
        EXPECT_EQ(window->indicator->value(), 0);
        // Sorted newest first, so after the MP3 run the MP3 is picked over the earlier MP4.
        const QStringList outputs = QDir(outDir).entryList(QDir::Files, QDir::Time);
        return outputs.isEmpty() ? QString() : outDir + outputs.first();
    }
};

TEST_F(EndToEndTest, ListsTheClipRefusesJunkAndConvertsToMp4ThenMp3) {
    const QString junk = testmedia::junk(dir.path() + "/junk.vob");
    addFiles({clip, junk});
    ASSERT_TRUE(waitForProbes(30000));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Sorry!");
    EXPECT_EQ(alerts[0].second,
              QString("The %1's format not supported by the software!").arg(junk));
    ASSERT_EQ(window->mediaFiles.size(), 1);
    EXPECT_EQ(window->mediaFiles[0]->fileName(), "my clip.mpg");
    EXPECT_EQ(window->mediaFiles[0]->duration(), "00:00:02");

    // With the default preset the output is MPEG-4 video at 320*240 with AAC sound, named after
    // the clip and followed by "@".
    const QString mp4 = convert();
    EXPECT_TRUE(QFileInfo(mp4).fileName().startsWith("my clip@")) << mp4.toStdString();
    EXPECT_TRUE(mp4.endsWith(".mp4"));
    const QJsonObject probed = testmedia::probe(mp4);
    const QJsonObject video = testmedia::stream(probed, "video");
    EXPECT_EQ(video.value("codec_name").toString(), "mpeg4");
    EXPECT_EQ(video.value("width").toInt(), 320);
    EXPECT_EQ(video.value("height").toInt(), 240);
    EXPECT_EQ(testmedia::stream(probed, "audio").value("codec_name").toString(), "aac");

    // The MP3 preset is audio only, so its output has no video stream.
    choosePreset(presets::MP3);
    const QString mp3 = convert();
    EXPECT_TRUE(mp3.endsWith(".mp3")) << mp3.toStdString();
    const QJsonObject sound = testmedia::probe(mp3);
    EXPECT_EQ(testmedia::stream(sound, "audio").value("codec_name").toString(), "mp3");
    EXPECT_TRUE(testmedia::stream(sound, "video").isEmpty());
}

TEST_F(EndToEndTest, CustomFrameSizeReachesTheEncoder) {
    choosePreset(presets::CustomMP4);
    // This runs only once getSize's dialog is waiting for input, so it types the size and accepts
    // it from inside that dialog.
    QTimer::singleShot(0, window.get(), [this] {
        window->text_customesize->setText("400*300");
        window->sizeWin->findChild<QPushButton *>("button_acceptsize")->click();
    });
    window->button_size->setCurrentIndex(0);
    window->getSize();
    ASSERT_EQ(window->button_size->currentText(), "400*300");

    addFiles({clip});
    ASSERT_TRUE(waitForProbes(30000));
    const QJsonObject video = testmedia::stream(testmedia::probe(convert()), "video");
    EXPECT_EQ(video.value("width").toInt(), 400);
    EXPECT_EQ(video.value("height").toInt(), 300);
    // The encoder got 400*300, yet slot 5 of anArrayMP4, the frame size, still holds 320*240.
    EXPECT_EQ(window->anArrayMP4[5], "320*240");
}

} // namespace
