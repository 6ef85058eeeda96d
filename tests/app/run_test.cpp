// The conversion run with the real window: Encode, Stop, one encoder child per file, the
// statuses it leaves, and what it refuses.
#include "filelist/FileTableModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QSettings>
#include <QSlider>
#include <QTableView>
#include <QToolButton>

#include <utility>

namespace {

// Every output name carries this part, which matches the clock fixed in SetUp, so output() can
// predict each path exactly.
const QString Stamp = QStringLiteral("@2026-03-04-05-06-07");
// A conversion that lasts long enough for the test to act while it runs.
const QString Slow = QStringLiteral("touch\nsleep 300\nexit 0\n");
// Encode alerts with this tail when a video preset meets audio files; the cases put "There is 1 "
// or "There are N " before it.
const QString AudioInVideo =
    QStringLiteral("audio file in the file list.You can't convert a audio file to a video file!");

// The argument list of the default preset ("iPod Video Commend Quality").
QStringList commendArguments(const QString &input, const QString &output) {
    // Calls are compared element by element, so order matters. The output comes last after "-y",
    // and positions 14 and 15 hold "-r" and the frame rate, which a later test reads with mid(14,
    // 2).
    return {"-i",      input,   "-acodec", "aac",  "-ab", "192", "-ac", "2",       "-ar", "44100",
            "-vcodec", "mpeg4", "-b",      "1500", "-r",  "25",  "-s",  "320*240", "-y",  output};
}

// Shared setup for every test: an output folder, a fixed clock and a history of status snapshots.
class RunTest : public WindowTest {
protected:
    // Ends with "/" so output() can simply concatenate the folder, base name, Stamp and suffix.
    QString outDir;
    // The statuses of the list after every change the table was told of.
    QList<QStringList> history;

    // The output path preference and the clock are set before the window is made. Then dataChanged
    // is hooked to record snapshots of the statuses.
    void SetUp() override {
        WindowTest::SetUp();
        outDir = dir.path() + "/out/";
        ASSERT_TRUE(QDir().mkpath(outDir));
        Preferences::standardUserDefaults().setObject(outDir, prefkeys::Path);
        // One second for the whole test: outputs of one base name can only differ by "-2".
        clock_seam::setNow([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
        makeWindow();
        QObject::connect(window->tableModel, &QAbstractItemModel::dataChanged, window.get(),
                         [this] {
                             const QStringList now = statuses();
                             // A snapshot is added only when it differs from the last one, so
                             // repeated signals with unchanged statuses add nothing. For three
                             // files this gives exactly six entries.
                             if (history.isEmpty() || history.last() != now)
                                 history << now;
                         });
    }

    void TearDown() override {
        // An empty function undoes the fixed clock before the base teardown runs.
        clock_seam::setNow({});
        WindowTest::TearDown();
    }

    // For example, output("b") is outDir + "b" + Stamp + ".mp4"; a second output of the same base
    // in the same second gets "-2" before the suffix.
    QString output(const QString &base, const QString &suffix = ".mp4") const {
        return outDir + base + Stamp + suffix;
    }

    // The encoder's calls that were conversions (a probe has only "-i PATH").
    QList<QStringList> conversions() const {
        // A probe is logged as the two arguments "-i PATH", so keeping calls longer than two
        // leaves only the conversions, in launch order.
        QList<QStringList> calls;
        for (const QStringList &call : encoderCalls()) {
            if (call.size() > 2)
                calls << call;
        }
        return calls;
    }

    // Waits until the record is marked "converting" and an encoder child for it runs.
    bool whileConverting(const MediaFilePtr &file) {
        // All three must hold at once: a child runs, its input argument (arguArray[1]) is this
        // file's path, and the record says "converting". value(1) gives an empty string when the
        // array is shorter.
        return waitFor([&] {
            return encoderRunning() && window->arguArray.value(1) == file->fullPath() &&
                   file->status() == "converting";
        });
    }

    QVariant statusToolTip(int row) const {
        // The column is found by its key, and the model is the view's own, which is the one that
        // supplies the tooltip.
        const int column = static_cast<int>(FileTableModel::columnKeys.indexOf("status"));
        QAbstractItemModel *model = window->tableView->model();
        return model->data(model->index(row, column), Qt::ToolTipRole);
    }

    // The state every ended run must leave: no run and no encoder, a task count of 0, Encode on,
    // Stop off, and both forms of the progress value at zero.
    void expectIdleAfterRun() const {
        EXPECT_FALSE(isRunning());
        EXPECT_EQ(window->taskNumber, 0);
        EXPECT_EQ(encoder(), nullptr);
        EXPECT_TRUE(window->button_encode->isEnabled());
        EXPECT_FALSE(window->button_stop->isEnabled());
        EXPECT_EQ(window->indicator->value(), 0);
        EXPECT_EQ(window->indicatorDoubleValue(), 0.0);
    }
};

// While each file converts, Encode stays off and Stop stays on.
TEST_F(RunTest, ConvertsEveryFileInTurn) {
    const QStringList paths = listFiles({{"a.mpg", Slow}, {"b.mpg", Slow}, {"c.mpg", Slow}});
    encode();
    EXPECT_TRUE(isRunning());
    EXPECT_FALSE(window->button_encode->isEnabled());
    EXPECT_TRUE(window->button_stop->isEnabled());

    // Each file is "converting" while its own child runs, one after the other.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(whileConverting(window->mediaFiles[k]));
        EXPECT_FALSE(window->button_encode->isEnabled());
        EXPECT_TRUE(window->button_stop->isEnabled());
    }
    ASSERT_TRUE(waitForRunEnd());

    // Each file goes Ready, then converting, then finished, one after another; no snapshot ever
    // shows two files converting.
    const QList<QStringList> expected{
        {"converting", "Ready", "Ready"},       {"finished", "Ready", "Ready"},
        {"finished", "converting", "Ready"},    {"finished", "finished", "Ready"},
        {"finished", "finished", "converting"}, {"finished", "finished", "finished"}};
    EXPECT_EQ(history, expected);
    expectIdleAfterRun();
    // The argument list and the task list are both emptied when the run ends.
    EXPECT_TRUE(window->arguArray.isEmpty());
    EXPECT_TRUE(window->trueTaskArray.isEmpty());

    const QList<QStringList> calls = conversions();
    ASSERT_EQ(calls.size(), 3);
    const QStringList bases{"a", "b", "c"};
    for (int k = 0; k < 3; ++k) {
        // Each conversion uses the default preset, with that file's input path and its predicted
        // output.
        EXPECT_EQ(calls[k], commendArguments(paths[k], output(bases[k])));
        EXPECT_TRUE(QFile::exists(output(bases[k])));
    }
}

TEST_F(RunTest, StopEndsTheRunAndKeepsThePartialOutput) {
    // b's script prints a progress line and then hangs, so the run can only end through Stop.
    listFiles({{"a.mpg", ""}, {"b.mpg", "touch\nout frame=    5 q=2.0\\n\nhang\n"}, {"c.mpg", ""}});
    encode();
    ASSERT_TRUE(whileConverting(window->mediaFiles[1]));
    // The name is reserved (empty) from the start: wait for what the encoder wrote.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(output("b")).size() > 0; }));

    // Stop is pressed while b's child still runs and after it has written to its output.
    stop();
    // Stopping: nothing new may start, Encode stays off until the child has gone.
    EXPECT_EQ(window->taskOrder, window->taskNumber);
    // Encode stays off until the stopped child has actually ended.
    EXPECT_FALSE(window->button_encode->isEnabled());
    ASSERT_TRUE(waitForRunEnd());

    // c was never started, so only a and b were converted; b's partial output is kept.
    EXPECT_EQ(statuses(), QStringList({"finished", "stopped", "Ready"}));
    EXPECT_EQ(conversions().size(), 2);
    EXPECT_TRUE(QFile::exists(output("b")));
    expectIdleAfterRun();
}

// An encoder that ends on Stop having written nothing leaves no file (its name's reservation
// goes): the row does not promise a partial file.
TEST_F(RunTest, AStopThatKeepsNothingSaysSo) {
    // a hangs after printing progress and never writes output, so Stop leaves the folder empty.
    listFiles({{"a.mpg", "out frame=    5 q=2.0\\n\nhang\n"}, {"b.mpg", ""}});
    encode();
    ASSERT_TRUE(whileConverting(window->mediaFiles[0]));
    stop();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(statuses(), QStringList({"stopped, nothing kept", "Ready"}));
    EXPECT_TRUE(QDir(outDir).entryList(QDir::Files).isEmpty());
    expectIdleAfterRun();
}

// Stop follows Encode with no events handled in between.
TEST_F(RunTest, StopPressedAsTheEncoderIsLaunchedStillStops) {
    listFiles({{"a.mpg", Slow}, {"b.mpg", Slow}});
    // No event has been handled since the launch: the child is not yet known to be running.
    encode();
    stop();
    ASSERT_TRUE(waitForRunEnd());

    // Stopped before it wrote anything, the encoder keeps nothing, and the row says so.
    EXPECT_EQ(
        statuses(),
        QStringList({QFile::exists(output("a")) ? "stopped" : "stopped, nothing kept", "Ready"}));
    // Stop may land before the child's call is logged, so at most one conversion is seen, and b
    // never starts.
    EXPECT_LE(conversions().size(), 1);
    expectIdleAfterRun();
}

TEST_F(RunTest, FailedFilesSayWhyAndTheRunGoesOn) {
    // a fails with exit 1 after progress lines and an error line; b ends by signal 11 with nothing
    // written; c succeeds. The run continues past both failures.
    listFiles({{"a.mpg", "out frame=   10 q=2.0 size=1kB\\rframe=   20 q=2.0 size=2kB\\n\n"
                         "out [mp4 @ 0x55] Could not write header for output file\\n"
                         "Conversion failed!\\n\nexit 1\n"},
               {"b.mpg", "signal 11\n"},
               {"c.mpg", ""}});
    encode();
    ASSERT_TRUE(waitForRunEnd());

    EXPECT_EQ(statuses(), QStringList({"failed", "failed", "finished"}));
    EXPECT_EQ(conversions().size(), 3);
    const QString why = window->mediaFiles[0]->statusDetail();
    EXPECT_TRUE(why.contains("Could not write header for output file")) << why.toStdString();
    EXPECT_TRUE(why.contains("Conversion failed!")) << why.toStdString();
    // The status tooltip is the record's statusDetail(); a finished row gives an invalid QVariant,
    // meaning no tooltip.
    EXPECT_EQ(statusToolTip(0).toString(), why);
    // A crash with nothing written still tells the user something.
    EXPECT_FALSE(window->mediaFiles[1]->statusDetail().isEmpty());
    EXPECT_EQ(statusToolTip(1).toString(), window->mediaFiles[1]->statusDetail());
    EXPECT_FALSE(statusToolTip(2).isValid());
    expectIdleAfterRun();
}

TEST_F(RunTest, SamePathListedTwiceGetsTwoStatusesAndTwoOutputs) {
    // Adding the same path twice gives two records after probing.
    const QString a = mediaFile("a.mpg");
    addFiles({a, a});
    ASSERT_TRUE(waitForProbes());
    ASSERT_EQ(window->mediaFiles.size(), 2);
    encode();
    ASSERT_TRUE(waitForRunEnd());

    const QList<QStringList> expected{
        {"converting", "Ready"}, {"finished", "Ready"}, {"finished", "converting"}};
    // Only the first three snapshots are compared; the final statuses are checked on their own.
    ASSERT_GE(history.size(), 3);
    EXPECT_EQ(history.mid(0, 3), expected);
    EXPECT_EQ(statuses(), QStringList({"finished", "finished"}));
    const QList<QStringList> calls = conversions();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].last(), output("a"));
    // The second output of the same base name in the same second gets "-2".
    EXPECT_EQ(calls[1].last(), outDir + "a" + Stamp + "-2.mp4");
}

TEST_F(RunTest, RecordsRemovedDuringARunAreConvertedButGetNoStatus) {
    struct Case {
        QList<int> removedRows;
        QStringList remainingStatuses;
    };
    // Case one removes rows 0 and 2 and leaves b; case two removes all three. In both cases all
    // three files are still converted, in order.
    const Case cases[] = {{{0, 2}, {"finished"}}, {{0, 1, 2}, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.removedRows.size());
        // A new window and an emptied encoder log give each case fresh calls and statuses.
        freshWindow();
        QFile::remove(encoderLog);
        const QStringList paths = listFiles({{"a.mpg", Slow}, {"b.mpg", ""}, {"c.mpg", ""}});
        const QList<MediaFilePtr> records = window->mediaFiles;
        encode();
        ASSERT_TRUE(whileConverting(records[0]));

        // Select with Rows selects whole rows, which Remove needs before it takes a row.
        for (const int row : c.removedRows)
            window->tableView->selectionModel()->select(window->tableModel->index(row, 0),
                                                        QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
        ASSERT_TRUE(window->button_remove->isEnabled());
        window->button_remove->click();
        // The list shrinks at once even though the run goes on over the removed records.
        ASSERT_EQ(window->mediaFiles.size(), 3 - c.removedRows.size());
        ASSERT_TRUE(waitForRunEnd());

        const QList<QStringList> calls = conversions();
        ASSERT_EQ(calls.size(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(calls[k].value(1), paths[k]);
        EXPECT_EQ(statuses(), c.remainingStatuses);
        // The removed records keep what they showed when they left the list.
        EXPECT_EQ(records[0]->status(), "converting");
        EXPECT_EQ(records[2]->status(), "Ready");
        expectIdleAfterRun();

        // With nothing left in the list, Encode is on but has nothing to do.
        if (window->mediaFiles.isEmpty()) {
            // With the list empty, Encode starts nothing and no new call is logged.
            encode();
            EXPECT_FALSE(isRunning());
            EXPECT_EQ(encoder(), nullptr);
            EXPECT_EQ(conversions().size(), 3);
        }
    }
}

TEST_F(RunTest, ClearIsRefusedDuringARun) {
    listFiles({{"a.mpg", "touch\nhang\n"}, {"b.mpg", ""}, {"c.mpg", ""}});
    const QList<MediaFilePtr> records = window->mediaFiles;
    encode();
    ASSERT_TRUE(whileConverting(records[0]));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(output("a")).size() > 0; }));

    // Clear is enabled yet refused: the same record pointers remain and the table still has three
    // rows.
    ASSERT_TRUE(window->button_clear->isEnabled());
    window->button_clear->click();
    EXPECT_EQ(window->mediaFiles, records);
    EXPECT_EQ(window->tableModel->rowCount(), 3);

    stop();
    ASSERT_TRUE(waitForRunEnd());
    // a had written output before the stop, so it reads "stopped", not "nothing kept".
    EXPECT_EQ(statuses(), QStringList({"stopped", "Ready", "Ready"}));
}

TEST_F(RunTest, AnEncoderThatCannotStartFailsTheFileAndEndsTheRun) {
    struct Case {
        const char *what;
        bool exists;
    };
    // The "not executable" case writes a script file without setting any permission on it.
    const Case cases[] = {{"missing", false}, {"not executable", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshWindow();
        alerts.clear();
        listFiles({{"a.mpg", ""}, {"b.mpg", ""}});
        // Probes already ran with the working encoder, so this count is the baseline; a launch
        // that fails must add no call to it.
        const qsizetype probes = encoderCalls().size();
        const QString missing = dir.path() + "/no-encoder";
        QFile::remove(missing);
        if (c.exists) {
            QFile f(missing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nexit 0\n");
        }
        // The encoder path is changed only after listing, so the probes were unaffected.
        window->realExecPath = missing;
        bool runOverWhileAlertOpen = false;
        onAlert = [&] {
            // Records whether the run had already ended by the time the alert appeared.
            runOverWhileAlertOpen = !isRunning() && !encoder();
        };

        encode();
        ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));

        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "Sorry!");
        EXPECT_EQ(alerts[0].second, "The encoder could not be started.");
        EXPECT_TRUE(runOverWhileAlertOpen);
        EXPECT_EQ(statuses(), QStringList({"failed", "Ready"}));
        expectIdleAfterRun();
        EXPECT_EQ(encoderCalls().size(), probes);
        // Any QProcess children must also go away once the failed launch ends.
        EXPECT_TRUE(waitFor([&] { return window->findChildren<QProcess *>().isEmpty(); }));
        onAlert = nullptr;
    }
}

TEST_F(RunTest, AudioFilesUnderAVideoPresetRefuseEncode) {
    struct Case {
        QString preset;
        QStringList names;
        int count;
        QString message; // empty: Encode starts the run
    };
    // d.mpg is video; the other three names are the audio candidates the counts refer to.
    const QStringList four{"a.mp3", "b.MP3", "c.wma", "d.mpg"};
    // The MP3 and AAC presets accept the list and convert every file; the video presets refuse it.
    const Case cases[] = {
        {presets::Commend, four, 2, "There are 2 " + AudioInVideo},
        {presets::Commend, {"a.mp3", "d.mpg"}, 1, "There is 1 " + AudioInVideo},
        {presets::MP3, four, 0, QString()},
        {presets::AAC, four, 0, QString()},
        {presets::Phone, four, 2, "There are 2 " + AudioInVideo},
        {presets::TV, {"a.mp3", "d.mpg"}, 1, "There is 1 " + AudioInVideo},
        {presets::Web, four, 2, "There are 2 " + AudioInVideo},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset.toStdString() + " " + c.names.join(' ').toStdString());
        freshWindow();
        alerts.clear();
        QFile::remove(encoderLog);
        window->button_setting->setCurrentIndex(window->button_setting->findText(c.preset));
        // Choosing an index alone is not enough; getScheduleSettings applies the chosen preset.
        window->getScheduleSettings();
        QList<std::pair<QString, QString>> files;
        for (const QString &name : c.names)
            files.append({name, QString()});
        listFiles(files);

        // isFormatMatch() returns the number of files counted in the alert message.
        EXPECT_EQ(window->isFormatMatch(), c.count);
        encode();
        if (c.message.isEmpty()) {
            ASSERT_TRUE(waitForRunEnd());
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(conversions().size(), c.names.size());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "WRONG!");
        EXPECT_EQ(alerts[0].second, c.message);
        EXPECT_FALSE(isRunning());
        EXPECT_EQ(encoder(), nullptr);
        EXPECT_TRUE(window->button_encode->isEnabled());
        EXPECT_FALSE(window->button_stop->isEnabled());
        // A refused Encode changes no status and launches no conversion.
        EXPECT_EQ(statuses(), QStringList(c.names.size(), "Ready"));
        EXPECT_TRUE(conversions().isEmpty());
    }
}

TEST_F(RunTest, EncodeWithAnEmptyListDoesNothing) {
    // runFFMPEG is called directly because Encode is disabled while the list is empty.
    window->runFFMPEG();
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(isRunning());
    EXPECT_EQ(encoder(), nullptr);
    EXPECT_FALSE(window->button_encode->isEnabled());
    EXPECT_FALSE(window->button_stop->isEnabled());
    EXPECT_TRUE(encoderCalls().isEmpty());
}

TEST_F(RunTest, ASecondRunConvertsEveryFileAgain) {
    const QStringList paths =
        listFiles({{"a.mpg", "out Conversion failed!\\n\nexit 1\n"}, {"b.mpg", ""}});
    encode();
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_EQ(statuses(), QStringList({"failed", "finished"}));
    ASSERT_TRUE(statusToolTip(0).isValid());

    // The cause of the failure is mended; both files, the finished one too, are converted anew.
    QFile script(paths[0] + ".convert");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("touch\nexit 0\n");
    script.close();
    history.clear();
    encode();
    ASSERT_TRUE(waitForRunEnd());

    EXPECT_EQ(statuses(), QStringList({"finished", "finished"}));
    EXPECT_TRUE(history.contains(QStringList({"converting", "finished"})));
    EXPECT_TRUE(history.contains(QStringList({"finished", "converting"})));
    // The failure detail is gone once a converts successfully.
    EXPECT_FALSE(statusToolTip(0).isValid());
    const QList<QStringList> calls = conversions();
    ASSERT_EQ(calls.size(), 4);
    // The second run converts both files again, including the one that finished.
    EXPECT_EQ(calls[2], commendArguments(paths[0], output("a")));
    // b's first output stays: the second gets a name of its own.
    EXPECT_EQ(calls[3], commendArguments(paths[1], outDir + "b" + Stamp + "-2.mp4"));
}

TEST_F(RunTest, TheRunStoresTheCustomValuesOfItsPresetOnce) {
    // The values every case expects under the key its preset stores.
    const QStringList registered = SettingsModel::defaultValueList();
    struct Case {
        QString preset;
        QString storedKey;
    };
    // A fixed video preset shows its own values but stores the AAC values as they were.
    const Case cases[] = {{presets::Highest, prefkeys::CustomAAC},
                          {presets::MP3, prefkeys::CustomMP3},
                          {presets::AAC, prefkeys::CustomAAC},
                          {presets::CustomMP4, prefkeys::CustomSetting}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preset.toStdString());
        // Clearing every stored value also drops the output path, so the path is set again.
        Preferences::standardUserDefaults().removeAllStoredValues();
        Preferences::standardUserDefaults().setObject(outDir, prefkeys::Path);
        freshWindow();
        window->button_setting->setCurrentIndex(window->button_setting->findText(c.preset));
        window->getScheduleSettings();
        listFiles({{"a.mpg", ""}});
        encode();
        ASSERT_TRUE(waitForRunEnd());

        // Reads what was stored directly, opened with the organization and application names.
        const QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "Tovaline",
                               "Tovaline");
        for (const QString &key :
             {prefkeys::CustomSetting, prefkeys::CustomMP3, prefkeys::CustomAAC}) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(stored.contains(key), key == c.storedKey);
        }
        EXPECT_EQ(stored.value(c.storedKey).toStringList(), registered);
    }
}

// The custom values are stored once, when Encode starts.
TEST_F(RunTest, CustomValuesAreStoredAsTheRunStartsNotAsTheyChangeLater) {
    window->button_setting->setCurrentIndex(window->button_setting->findText(presets::CustomMP4));
    window->getScheduleSettings();
    window->button_channel->setCurrentText("5.1(Dolby)");
    window->slider_abitrate->setValue(6 * window->getIncrease(window->slider_abitrate));
    window->button_fps->setCurrentText("30");
    const QStringList paths = listFiles({{"a.mpg", Slow}, {"b.mpg", ""}});

    // Changing the frame rate during the run leaves the stored values as they were, but the next
    // file is built from the new value: the first call has "-r 30", the second "-r 15".
    encode();
    // The stored list, in the order it is kept.
    const QStringList atStart{"320", "5.1(Dolby)", "44100", "1500", "30", "320*240"};
    EXPECT_EQ(Preferences::standardUserDefaults().objectForKey(prefkeys::CustomSetting),
              QVariant(atStart));
    ASSERT_TRUE(whileConverting(window->mediaFiles[0]));
    window->button_fps->setCurrentText("15");
    ASSERT_TRUE(waitForRunEnd());

    EXPECT_EQ(Preferences::standardUserDefaults().objectForKey(prefkeys::CustomSetting),
              QVariant(atStart));
    const QList<QStringList> calls = conversions();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].mid(14, 2), QStringList({"-r", "30"}));
    EXPECT_EQ(calls[1].mid(14, 2), QStringList({"-r", "15"}));
}

TEST_F(RunTest, APresetChosenDuringARunAppliesToTheNextFile) {
    const QStringList paths = listFiles({{"a.mpg", Slow}, {"b.mpg", ""}});
    encode();
    ASSERT_TRUE(whileConverting(window->mediaFiles[0]));
    // The preset chosen while a converts applies to b: MP3 arguments, no video options, and a
    // ".mp3" suffix.
    window->button_setting->setCurrentIndex(window->button_setting->findText(presets::MP3));
    window->getScheduleSettings();
    ASSERT_TRUE(waitForRunEnd());

    const QList<QStringList> calls = conversions();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], commendArguments(paths[0], output("a")));
    EXPECT_EQ(calls[1], QStringList({"-i", paths[1], "-acodec", "mp3", "-ab", "192", "-ac", "2",
                                     "-ar", "44100", "-y", output("b", ".mp3")}));
    EXPECT_EQ(statuses(), QStringList({"finished", "finished"}));
}

TEST_F(RunTest, TwoWindowsStartingOneNameInOneSecondGetTwoOutputs) {
    // Each encoder writes its output a while after it starts, as the real one does.
    const QString script = "sleep 200\ntouch\nexit 0\n";
    const QString first = mediaFile("a.mpg", QString(), script);
    listFiles({{"a.mpg", script}});
    // A second window built directly; openAnswer supplies the path its addFile() lists.
    oak_winctrl other;
    other.realExecPath = window->realExecPath;
    openAnswer = {first};
    other.addFile();
    ASSERT_TRUE(
        waitFor([&] { return other.mediaFiles.size() == 1 && other.aTaskArray.isEmpty(); }));

    encode();
    other.button_encode->click();
    // Both encodes start before either child writes anything, yet the two windows get different
    // output paths.
    EXPECT_NE(outputPath(), outputPath(other));
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_TRUE(waitFor([&] { return !other.isRunning(); }));
    EXPECT_EQ(statuses(), QStringList{"finished"});
    EXPECT_EQ(other.mediaFiles[0]->status(), "finished");
    // One window's output gets the "-2" name.
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files),
              QStringList({"a" + Stamp + "-2.mp4", "a" + Stamp + ".mp4"}));
}

TEST_F(RunTest, AFailedFileLeavesNoOutputAndSaysWhy) {
    struct Case {
        const char *name;
        QString script;
        // When detail is empty, the test only requires that some non-empty reason is shown.
        QString detail; // the reason shown; empty: any
    };
    const Case cases[] = {
        {"failed before writing", "out Error: cannot read the input\\n\nexit 1\n",
         "Error: cannot read the input"},
        {"encoder killed", "touch\nsleep 50\nsignal 9\n", ""},
        {"encoder crashed", "touch\nsleep 50\nsignal 11\n", ""},
        {"success without output", "exit 0\n", "The encoder wrote no output file."},
        {"disk full", "out frame=  1 q\\nError: the disk is full\\n\nexit 4\n",
         "Error: the disk is full"},
        {"arguments refused", "out a\\nb\\nError: bad size\\n\nexit 2\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        listFiles({{"a.mpg", c.script}, {"b.mpg", ""}});
        encode();
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(statuses(), QStringList({"failed", "finished"}));
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(window->mediaFiles[0]->statusDetail(), c.detail);
        }
        // A failed file always says why, even in the cases with no exact text to match.
        EXPECT_FALSE(window->mediaFiles[0]->statusDetail().isEmpty());
        // Only b's output is there.
        EXPECT_EQ(QDir(outDir).entryList(QDir::Files), QStringList{"b" + Stamp + ".mp4"});
        // The folder is emptied so the next case again finds only b's output.
        for (const QString &file : QDir(outDir).entryList(QDir::Files))
            QFile::remove(outDir + file);
    }
}

TEST_F(RunTest, StopEndsAnEncoderThatIgnoresIt) {
    // Shortens the wait that Stop allows before it ends the child, for an encoder that ignores the
    // request.
    window->stopTimeoutMs = 300;
    listFiles({{"a.mpg", "ignoreterm\ntouch\nhang\n"}, {"b.mpg", ""}});
    encode();
    ASSERT_TRUE(whileConverting(window->mediaFiles[0]));
    stop();
    // The longer wait leaves room for the stop timeout to pass.
    ASSERT_TRUE(waitForRunEnd(5000));
    // What a killed encoder leaves may not play: it is not kept, and the row says so.
    EXPECT_EQ(statuses(), QStringList({"stopped, nothing kept", "Ready"}));
    expectIdleAfterRun();
    EXPECT_TRUE(QDir(outDir).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(waitFor([&] { return window->findChildren<QProcess *>().isEmpty(); }));
}

TEST_F(RunTest, AConversionThatFloodsTheWindowWithTextFails) {
    // One endless line, before the duration and after it.
    const QString heading = "out Input #0, mpeg, from 'x':\\n  Duration: 00:00:10.00, s\\n"
                            "  Stream #0:0: Video: mpeg1video\\n\n";
    for (const QString &script :
         {QString("touch\nflood 67108864\nhang\n"), heading + "touch\nflood 67108864\nhang\n"}) {
        freshWindow();
        listFiles({{"a.mpg", script}, {"b.mpg", ""}});
        encode();
        ASSERT_TRUE(waitForRunEnd());
        // The flooded file fails with this fixed reason, leaves no output, and b still converts.
        EXPECT_EQ(statuses(), QStringList({"failed", "finished"}));
        EXPECT_EQ(window->mediaFiles[0]->statusDetail(),
                  "The encoder wrote more text than it ever should; it was ended.");
        EXPECT_EQ(QDir(outDir).entryList(QDir::Files), QStringList{"b" + Stamp + ".mp4"});
        for (const QString &file : QDir(outDir).entryList(QDir::Files))
            QFile::remove(outDir + file);
    }
}

TEST_F(RunTest, APresetChosenDuringARunRelabelsTheFilesStillToComeByIdentity) {
    listFiles({{"a.mpg", Slow}, {"b.mpg", ""}, {"c.mpg", ""}});
    const QList<MediaFilePtr> records = window->mediaFiles;
    encode();
    ASSERT_TRUE(whileConverting(records[0]));
    // The running file leaves the list, and one more joins it.
    window->tableView->selectionModel()->select(
        window->tableModel->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The running record a is removed, and d joins the list.
    window->button_remove->click();
    addFiles({mediaFile("d.mpg")});
    ASSERT_TRUE(waitForProbes());
    choosePreset(presets::AAC);
    // The new preset relabels b, c and d in the list, while the removed running record keeps
    // "mp4".
    EXPECT_EQ(column("targetFormat"), QStringList({"aac", "aac", "aac"}));
    EXPECT_EQ(records[0]->targetFormat(), "mp4");
    ASSERT_TRUE(waitForRunEnd());
    const QList<QStringList> calls = conversions();
    // Three conversions are logged: a, b and c. b and c are converted with the AAC preset and get
    // ".aac".
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[1].last(), output("b", ".aac"));
    EXPECT_EQ(calls[2].last(), output("c", ".aac"));
}

} // namespace
