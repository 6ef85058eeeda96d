// The progress bar during a run, from the text the encoder writes, chunk by chunk.
#include "window_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QToolButton>

#include <utility>

namespace {

// The pauses between "out" lines let each line arrive as a chunk of its own.
const QString Pause = QStringLiteral("sleep 250\n");
// One "#" and the duration line: not yet enough to read the duration.
const QString Header = QStringLiteral(
    "out Input #0, mpeg, from 'clip.mpg':\\n  Duration: 00:01:30.50, start: 0.500000, "
    "bitrate: 1411 kb/s\\n\n");
// Two more "#": the duration can be read.
const QString Streams = QStringLiteral("out     Stream #0:0[0x1e0]: Video: mpeg1video, 320x240\\n"
                                       "    Stream #0:1[0x1c0]: Audio: mp2, 44100 Hz\\n\n");

class ProgressTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow();
    }

    // Lists files with their conversion scripts and starts the run.
    void run(const QList<std::pair<QString, QString>> &files) {
        const QStringList paths = listFiles(files);
        ASSERT_EQ(window->mediaFiles.size(), paths.size());
        encode();
        ASSERT_TRUE(isRunning());
    }

    bool collected(const char *text) const { return reading().outputContext.contains(text); }
};

TEST_F(ProgressTest, WorkedExampleForVideoAndAudioOutput) {
    struct Case {
        QString preset;
        QString progressLine;
        double totalFrames;
    };
    const Case cases[] = {
        {presets::Commend,
         "frame= 1234 fps=25 q=2.0 size=    1024kB time=00:00:49.36 bitrate= 170.0kbits/s", 2250},
        {presets::MP3, "size=     771kB time=49.36 bitrate= 128.0kbits/s", 0},
        {presets::AAC, "size=     771kB time=49.36 bitrate= 128.0kbits/s", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset.toStdString());
        freshWindow();
        choosePreset(c.preset);
        run({{"clip.mpg",
              Header + Pause + Streams + Pause + "out " + c.progressLine + "\\r\n" + "hang\n"}});

        ASSERT_TRUE(waitFor([&] { return collected("Duration: 00:01:30.50,"); }));
        EXPECT_EQ(reading().hasADuration, 0);
        EXPECT_EQ(window->indicatorMaxValue(), 0.0);

        ASSERT_TRUE(waitFor([&] { return reading().hasADuration == 1; }));
        EXPECT_EQ(reading().durationOfFile, 90);
        EXPECT_EQ(reading().totalFrames, c.totalFrames);
        EXPECT_EQ(window->indicatorMaxValue(), 10.0);
        EXPECT_EQ(window->indicatorDoubleValue(), 0.0);

        ASSERT_TRUE(waitFor([&] { return window->indicatorDoubleValue() != 0.0; }));
        EXPECT_NEAR(window->indicatorDoubleValue(), 5.484444444, 1e-9);
        EXPECT_EQ(window->indicator->maximum(), 10000);
        EXPECT_EQ(window->indicator->value(), 5484);

        stop();
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(window->indicator->value(), 0);
    }
}

// The running file's text is read as the file was started (MP4 at 25 frames a second),
// whatever preset is chosen before its duration is read or after.
TEST_F(ProgressTest, APresetChosenDuringARunDoesNotChangeHowTheRunningFileIsRead) {
    struct Case {
        QString preset;
        bool afterDuration;
    };
    const Case cases[] = {{presets::MP3, false},
                          {presets::CustomMP4, false}, // 23.97 frames a second
                          {presets::AAC, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset.toStdString() + (c.afterDuration ? " after" : " before"));
        freshWindow();
        choosePreset(presets::Commend);
        const QString described = dir.path() + "/described";
        const QString progressed = dir.path() + "/progressed";
        QFile::remove(described);
        QFile::remove(progressed);
        // The encoder waits at each step until the test has chosen the preset.
        run({{"clip.mpg", Header + "await " + described + "\n" + Streams + "await " + progressed +
                              "\nout frame= 1234 fps=25 q=2.0 size= 1024kB time=00:00:12.00 "
                              "bitrate= 170.0kbits/s\\r\nhang\n"}});
        const auto letGo = [](const QString &path) {
            QFile(path).open(QIODevice::WriteOnly);
        };

        ASSERT_TRUE(waitFor([&] { return collected("Duration: 00:01:30.50,"); }));
        if (!c.afterDuration)
            choosePreset(c.preset);
        letGo(described);
        ASSERT_TRUE(waitFor([&] { return reading().hasADuration == 1; }));
        EXPECT_EQ(reading().totalFrames, 2250.0);
        if (c.afterDuration)
            choosePreset(c.preset);
        letGo(progressed);

        ASSERT_TRUE(waitFor([&] { return barFraction() != 0.0; }));
        EXPECT_NEAR(barFraction(), 1234.0 / 2250.0, 1e-9);
        stop();
        ASSERT_TRUE(waitForRunEnd());
    }
}

TEST_F(ProgressTest, EachFileStartsInTheDurationPhaseWithItsOwnScale) {
    // b.mpg: 1000 s at 25 frames a second, so the bar's maximum becomes 100. Its first chunk
    // and the chunk that completes the duration both carry progress lines that must not count.
    run({{"a.mpg", "touch\n" + Header + Pause + Streams + Pause +
                       "out frame= 1234 fps=25 q=2.0 size=1kB\\n\n" + Pause + "exit 0\n"},
         {"b.mpg", "out Input #0, mpeg, from 'b.mpg':\\n  Duration: 00:16:40.00, start: 0.5\\n"
                   "frame=  999 fps=25 q=2.0\\n\n" +
                       Pause + Streams.chopped(1) + "frame= 5000 fps=25 q=2.0\\n\n" + Pause +
                       "out frame=12500 fps=25 q=2.0 size=1kB\\n\nhang\n"}});
    const double first = 1234.0 / 2250.0 * 10.0;
    ASSERT_TRUE(waitFor([&] { return window->indicatorDoubleValue() != 0.0; }));
    EXPECT_DOUBLE_EQ(window->indicatorDoubleValue(), first);

    // b's first chunk is collected for its duration; a's scale and value still stand.
    ASSERT_TRUE(waitFor([&] { return collected("00:16:40.00"); }));
    EXPECT_EQ(statuses(), QStringList({"finished", "converting"}));
    EXPECT_EQ(reading().hasADuration, 0);
    EXPECT_EQ(window->indicatorMaxValue(), 10.0);
    EXPECT_DOUBLE_EQ(window->indicatorDoubleValue(), first);

    // The chunk that completes the duration sets the new scale and moves nothing.
    ASSERT_TRUE(waitFor([&] { return reading().hasADuration == 1; }));
    EXPECT_EQ(reading().durationOfFile, 1000);
    EXPECT_EQ(reading().totalFrames, 25000.0);
    EXPECT_EQ(window->indicatorMaxValue(), 100.0);
    EXPECT_DOUBLE_EQ(window->indicatorDoubleValue(), first);

    // Output of a process other than the running encoder (an earlier file's) is not read.
    QProcess other;
    other.start("/bin/sh", {"-c", "echo 'frame=20000 fps=25 q=2.0'"});
    ASSERT_TRUE(other.waitForFinished(5000));
    window->readPipe(&other);
    EXPECT_GT(other.bytesAvailable(), 0);
    EXPECT_DOUBLE_EQ(window->indicatorDoubleValue(), first);

    ASSERT_TRUE(waitFor([&] { return window->indicatorDoubleValue() != first; }));
    EXPECT_DOUBLE_EQ(window->indicatorDoubleValue(), 50.0);
    EXPECT_EQ(window->indicator->value(), 5000);

    stop();
    ASSERT_TRUE(waitForRunEnd());
    // b's encoder wrote no file before it was stopped.
    EXPECT_EQ(statuses(), QStringList({"finished", "stopped, nothing kept"}));
    EXPECT_EQ(window->indicator->value(), 0);
}

TEST_F(ProgressTest, AFileOfUnknownDurationShowsAnEmptyBarNotTheLastFilesFraction) {
    run({{"a.mpg", "touch\n" + Header + Streams + Pause + "out frame= 1234 fps=25 q=2.0\\n\n" +
                       Pause + "exit 0\n"},
         {"b.m2v", "touch\nout Input #0, mpegvideo, from 'b.m2v':\\n  Duration: N/A, bitrate: "
                   "N/A\\n  Stream #0:0: Video: mpeg2video\\n\n" +
                       Pause + "out frame=  500 fps=25 q=2.0\\n\nhang\n"}});
    ASSERT_TRUE(waitFor([&] { return window->indicator->value() > 0; }));
    ASSERT_TRUE(waitFor([&] { return status(1) == "converting" && reading().hasADuration == 1; }));
    EXPECT_EQ(window->indicator->value(), 0);
    // Its frame counter has nothing to be a fraction of either.
    waitFor([] { return false; }, 600);
    EXPECT_EQ(window->indicator->value(), 0);
    stop();
    ASSERT_TRUE(waitForRunEnd());
}

} // namespace
