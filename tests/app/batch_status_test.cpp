// The status line beside the progress bar: where the run stands, how long it has taken and
// may take, how it ended; and the row being converted kept in view.
#include "app/BatchStatusLine.h"
#include "platform/Clock.h"
#include "window_fixture.h"

#include <QProgressBar>
#include <QTableView>
#include <QToolButton>

namespace {

QString probeOf(const char *duration) {
    return QStringLiteral("out Input #0, mpeg (fake), from 'x':\\n  Duration: %1.00, start: 0.5, "
                          "bitrate: 1 kb/s\\n  Stream #0:0[0x1e0]: Video: mpeg1video (fake), "
                          "320x240\\n\nexit 1\n")
        .arg(duration);
}

// Half of a 2 s file at 25 fps, then a pause long enough for the test to look.
const QString HalfThenWait = QStringLiteral(
    "out Input #0, mpeg, from 'x':\\n  Duration: 00:00:02.00, start: 0.5\\n\nsleep 100\n"
    "out   Stream #0:0: Video: mpeg1video\\n  Stream #0:1: Audio: mp2\\n\nsleep 100\n"
    "touch\nout frame=   25 q=2.0 size=1kB time=1.00 bitrate=1kbits/s\\n\nsleep 1500\nexit 0\n");

class BatchStatusTest : public WindowTest {
protected:
    QDateTime now{QDate(2026, 3, 4), QTime(5, 6, 7)};

    void SetUp() override {
        WindowTest::SetUp();
        clock_seam::setNow([this] { return now; });
        makeWindow();
    }
    void TearDown() override {
        WindowTest::TearDown();
        clock_seam::setNow({});
    }
    QString line() const { return window->batchStatus->text(); }
};

TEST_F(BatchStatusTest, SaysWhereTheRunStandsAndHowItEnded) {
    const QDateTime start = now;
    // A 2 s file converting, then an 6 s file that fails: the batch weighs 2 + 6 s.
    addFiles({mediaFile("a.mpg", probeOf("00:00:02"), HalfThenWait),
              mediaFile("b.mpg", probeOf("00:00:06"), "out Conversion failed!\\n\nexit 1\n")});
    ASSERT_TRUE(waitForProbes());
    ASSERT_EQ(window->mediaFiles.size(), 2);
    EXPECT_EQ(line(), "");

    encode();
    EXPECT_EQ(line(), "File 1 of 2 · 0 % of the batch · 0:00 elapsed");

    // Half of the first file is 1 s of 8: 12 %, and 4 s for it leaves 28 s at that speed.
    ASSERT_TRUE(waitFor([&] { return window->indicator->value() == 5000; }));
    now = start.addSecs(4);
    window->batchStatus->refresh();
    EXPECT_EQ(line(), "File 1 of 2 · 12 % of the batch · 0:04 elapsed · about 0:28 left");

    now = start.addSecs(65);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(statuses(), QStringList({"finished", "failed"}));
    EXPECT_EQ(line(), "1 converted, 1 failed, 0 stopped · 1:05");
    // The file's bar keeps its behaviour: back to 0 at the end of the run.
    EXPECT_EQ(window->indicator->value(), 0);
}

TEST_F(BatchStatusTest, StoppedRunCountsTheFilesItDidNotConvert) {
    listFiles({{"a.mpg", ""}, {"b.mpg", "touch\nsleep 5000\nexit 0\n"}, {"c.mpg", ""}});
    encode();
    ASSERT_TRUE(waitFor([&] { return line().startsWith("File 2 of 3"); }));
    now = now.addSecs(3725);
    stop();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(line(), "1 converted, 0 failed, 2 stopped · 1:02:05");
}

TEST_F(BatchStatusTest, TheRowBeingConvertedStaysInView) {
    QList<std::pair<QString, QString>> files;
    for (int i = 0; i < 40; ++i)
        files.append(
            {QStringLiteral("clip%1.mpg").arg(i, 2, 10, QLatin1Char('0')),
             i == 39 ? QStringLiteral("touch\nsleep 5000\nexit 0\n") : QStringLiteral("exit 0\n")});
    listFiles(files);
    window->show();
    QTableView *table = window->tableView;
    const QModelIndex last = table->model()->index(39, 0);
    ASSERT_FALSE(table->viewport()->rect().intersects(table->visualRect(last)));

    encode();
    ASSERT_TRUE(waitFor([&] { return status(39) == "converting"; }));
    EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(last)));
    stop();
    ASSERT_TRUE(waitForRunEnd());
}

} // namespace
