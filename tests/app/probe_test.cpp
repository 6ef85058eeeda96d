// Files in: the open dialog and the duration probe that lists or refuses each chosen path.
#include "child_processes.h"
#include "window_fixture.h"

#include "filelist/FileTableModel.h"
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// What the encoder writes for a file it can read: two "#" and two ")" around the duration.
QString goodProbe(const QString &duration) {
    // The fake encoder's script is one "out" line, whose escaped line feeds become separate lines
    // of its text, followed by exit status 1; a probe that ends this way is still listed. The
    // duration goes in as %1, for example "00:01:02.50", which the list later shows as "00:01:02".
    return QStringLiteral("out Input #0, mpeg (fake), from 'x':\\n  Duration: %1, start: 0.5, "
                          "bitrate: 1 kb/s\\n  Stream #0:0[0x1e0]: Video: mpeg1video (fake), "
                          "320x240\\n\nexit 1\n")
        .arg(duration);
}

// ... and for one it cannot: the last ")" followed by a line feed and "[".
const QString refusedProbe =
    "out FFmpeg version SVN-r1, Copyright (c) 2000-2008 Fabrice Bellard, et al.\\n"
    "  configuration: --enable-gpl (x)\\n[mpeg @ 0x9d0]Could not find codec parameters\\n\n"
    "exit 1\n";

// This is the alert text for a refused path, compared with the second part of each recorded alert.
QString refusal(const QString &path) {
    return "The " + path + "'s format not supported by the software!";
}

class ProbeTest : public WindowTest {
protected:
    // It sets the preset popup by index and applies it by calling getScheduleSettings directly.
    // The first test shows that index 6 lists files as mp3 and index 7 as aac.
    static void choosePreset(oak_winctrl &w, int index) {
        w.button_setting->setCurrentIndex(index);
        w.getScheduleSettings();
    }

    // No probe object is left and the system holds no child of ours, not even an
    // uncollected one.
    static bool childrenCollected(const oak_winctrl &w) {
        // The check polls until both are empty and gives false if that never happens within
        // waitFor's time.
        return waitFor(
            [&] { return w.findChildren<QProcess *>().isEmpty() && childProcesses().isEmpty(); });
    }
};

TEST_F(ProbeTest, SecondOfThreeRefusedOthersListedInOrderUnderThePresetOfTheirVerdict) {
    oak_winctrl &w = makeWindow();
    const QString a = mediaFile("a.mpg", goodProbe("00:01:02.50"));
    const QString b = mediaFile("b clip.vob", refusedProbe);
    const QString c = mediaFile("c.MOV", goodProbe("01:00:03.00"));
    QStringList formatWhenListed;
    // It records the target format of each row at the moment that row is inserted, so the list
    // shows which preset stood when each verdict listed its file.
    QObject::connect(w.tableModel, &QAbstractItemModel::rowsInserted, w.tableModel,
                     [&](const QModelIndex &, int first) {
                         formatWhenListed << w.mediaFiles[first]->targetFormat();
                     });

    addFiles({a, b, c});
    // The preset changes while a is probed, and again while the alert about b is open (c's
    // probe starts only after it).
    choosePreset(w, 6);
    // The alert about b switches to index 7 before c's probe starts, so c is listed with the
    // second format while a keeps the first.
    onAlert = [&] {
        choosePreset(w, 7);
    };
    ASSERT_TRUE(waitForProbes());

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Sorry!");
    EXPECT_EQ(alerts[0].second, refusal(b));
    EXPECT_EQ(column("fullPath"), (QStringList{a, c}));
    EXPECT_EQ(column("fileName"), (QStringList{"a.mpg", "c.MOV"}));
    // The fraction of a second is dropped: "00:01:02.50" becomes "00:01:02".
    EXPECT_EQ(column("duration"), (QStringList{"00:01:02", "01:00:03"}));
    EXPECT_EQ(formatWhenListed, (QStringList{"mp3", "aac"}));
    EXPECT_EQ(statuses(), (QStringList{"Ready", "Ready"}));
    // One probe per path, strictly "-i" and the path.
    EXPECT_EQ(encoderCalls(), (QList<QStringList>{{"-i", a}, {"-i", b}, {"-i", c}}));
    EXPECT_TRUE(childrenCollected(w));
}

// Chunks arrive apart (the pauses); the verdict is given on all the text collected so far.
TEST_F(ProbeTest, ProbeVerdictComesFromAllTextSoFarAndEveryPathGetsOne) {
    const QString description = "out Input #0, mpeg, from 'x':\\n  Stream #0:0: Video: "
                                "mpeg1video (fake) (x)\\n  Duration: 00:00:07.00, start: 0\\n\n";
    // Each script writes part of its text, pauses so the rest comes as a later chunk, then ends.
    // An empty duration means the path must be refused.
    const struct {
        const char *name;
        QString script;
        QString duration; // empty: refused
    } cases[] = {
        {"split-duration.mpg",
         "out Input #0, mpeg, from 'x':\\n  Dura\nsleep 100\nout tion: 00:01:30.50, start: "
         "0.5\\n  Stream #0:0[0x1e0]: Video: mpeg1video (fake) (x)\\n\nexit 1\n",
         "00:01:30"},
        {"split-refusal.vob",
         "out FFmpeg version SVN-r1, Copyright (c) 2000-2008\\n  configuration: (none)\\n\n"
         "sleep 100\nout [mpeg @ 0x9d0] Input #0 Stream #0 Duration: 00:00:05.00,\\n\nexit 1\n",
         ""},
        {"bracket-after-line-feed-only.mpg",
         "out FFmpeg version SVN-r1, Copyright (c) 2000-2008\\n  configuration: (none)\\n\n"
         "sleep 100\n" +
             description + "exit 1\n",
         "00:00:07"},
        {"more-text-after-verdict.mpg",
         description + "sleep 100\nout Input #1, from 'y':\\n  Duration: 00:09:09.00 (z) (z)\\n"
                       "[x]\\n\nsleep 100\nexit 1\n",
         "00:00:07"},
        {"ends-without-verdict.mpg", "out Input #0 (one) only\\n\nexit 1\n", ""},
        {"silent.mpg", "exit 0\n", ""},
        {"killed-without-verdict.mpg", "out Input #0, (x) #\\n\nsleep 50\nsignal 9\n", ""},
    };
    // Each case gets a new window, so no probe or alert carries over from the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        oak_winctrl &w = makeWindow();
        const QString path = mediaFile(c.name, c.script);
        // This file is made without a script, and its probe reports the "00:00:02" expected below.
        // It shows that the chain goes on after each verdict, including refusals and a killed
        // probe.
        const QString next = mediaFile(QString("after-") + c.name);
        addFiles({path, next});
        ASSERT_TRUE(waitForProbes());
        // When refused, there is exactly one alert, and only the following file is listed.
        if (c.duration.isEmpty()) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].second, refusal(path));
            EXPECT_EQ(column("fullPath"), QStringList{next});
        } else {
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(column("fullPath"), (QStringList{path, next}));
            EXPECT_EQ(column("duration"), (QStringList{c.duration, "00:00:02"}));
        }
        EXPECT_TRUE(childrenCollected(w));
    }
}

TEST_F(ProbeTest, AnEncoderThatCannotStartIsSaidOnceAtAdd) {
    const QString notExecutable = mediaFile("encoder-without-x-bit");
    // These are a path with no file behind it and a file that lacks the execute bit; both must
    // fail to start.
    for (const QString &encoder : {dir.path() + "/no-such-encoder", notExecutable}) {
        SCOPED_TRACE(encoder.toStdString());
        alerts.clear();
        oak_winctrl &w = makeWindow();
        w.realExecPath = encoder;
        // Each alert runs a nested event loop, as a real one does.
        onAlert = [] {
            // Each alert runs a 50 ms nested event loop, so queued events run while it is open and
            // could raise more alerts. One alert for three paths is expected anyway.
            waitFor([] { return false; }, 50);
        };
        const QStringList paths{mediaFile("a.mpg"), mediaFile("b.mpg"), mediaFile("c.mpg")};
        addFiles(paths);
        ASSERT_TRUE(waitForProbes());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "Sorry!");
        EXPECT_EQ(alerts[0].second, "The encoder " + encoder +
                                        " is missing or cannot be started: no file can be added.");
        // No path is listed, not even one probed after the failure.
        EXPECT_TRUE(w.mediaFiles.isEmpty());
        EXPECT_TRUE(childrenCollected(w));
    }
}

TEST_F(ProbeTest, PathsAddedWhileProbingJoinTheQueue) {
    oak_winctrl &w = makeWindow();
    const QString a = mediaFile("a.mpg", "sleep 200\n" + goodProbe("00:00:01.00"));
    const QString b = mediaFile("b.mpg");
    const QString c = mediaFile("c.mpg");
    addFiles({a, b});
    // The count grows when c is added while a is still probed (a sleeps 200 ms first), and the
    // current position stays at 1.
    EXPECT_EQ(w.statusBar()->currentMessage(), QString("Reading 1 of 2 \u2026"));
    addFiles({c});
    EXPECT_EQ(w.statusBar()->currentMessage(), QString("Reading 1 of 3 \u2026"));
    ASSERT_TRUE(waitForProbes());
    EXPECT_EQ(column("fullPath"), (QStringList{a, b, c}));
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ProbeTest, AProbeThatHangsOrFloodsIsRefusedAndTheChainGoesOn) {
    const struct {
        const char *name;
        QString script;
        QString message;
    } cases[] = {
        {"hangs.mpg", "out Input #0 (x)\\n\nhang\n", "The %1 could not be read in time."},
        {"floods.mpg", "flood 67108864\nhang\n", "The %1's format not supported by the software!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        oak_winctrl &w = makeWindow();
        // A 500 ms limit lets the hanging probe reach its time-out message quickly.
        w.probeTimeoutMs = 500;
        const QString path = mediaFile(c.name, c.script);
        const QString next = mediaFile("next.mpg");
        addFiles({path, next});
        ASSERT_TRUE(waitForProbes());
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].second, c.message.arg(path));
        EXPECT_EQ(column("fullPath"), QStringList{next});
        EXPECT_TRUE(childrenCollected(w));
    }
}

// The real alert, answered by a person who takes their time: the refused probe ends and is
// collected while it is open, and the next probe waits for it to be dismissed.
TEST_F(ProbeTest, RealAlertsBetweenRefusedAndValidFilesLoseNoFile) {
    // The handler is left empty so real message boxes are shown; the timer below dismisses them.
    dialogs::setAlertHandler({});
    oak_winctrl &w = makeWindow();
    w.show();
    // The trailing "exit 1\n" is removed, so the probe writes its refusal, sleeps 30 ms and only
    // then exits. Its verdict therefore comes before the process has ended.
    const QString lateRefusal =
        refusedProbe.chopped(QString("exit 1\n").size()) + "sleep 30\nexit 1\n";
    QStringList paths, good, bad;
    // Paths alternate bad0, good0, bad1, good1 and so on, eight probes in all.
    for (int i = 0; i < 4; ++i) {
        bad << mediaFile(QString("bad%1.mpg").arg(i), lateRefusal);
        good << mediaFile(QString("good%1.mpg").arg(i), goodProbe("00:00:03.00"));
        paths << bad.last() << good.last();
    }
    QStringList shown;
    QList<int> probesWhenShown;
    QTimer person;
    // Every 20 ms, each visible box is clicked once no probe process object remains, and its text
    // and the number of encoder calls so far are noted.
    QObject::connect(&person, &QTimer::timeout, [&] {
        for (QMessageBox *box : w.findChildren<QMessageBox *>()) {
            // Dismissed only once its probe has ended and been deleted.
            if (!box->isVisible() || !w.findChildren<QProcess *>().isEmpty())
                continue;
            shown << box->text();
            // The counts 1, 3, 5 and 7 mean that each bad file's alert appears before the probe of
            // the good file after it has started.
            probesWhenShown << static_cast<int>(encoderCalls().size());
            box->buttons().constFirst()->click();
        }
    });
    person.start(20);
    addFiles(paths);
    // The wait is longer than usual because four alerts wait on the timer and on their probes
    // ending.
    ASSERT_TRUE(waitForProbes(30000));

    EXPECT_EQ(column("fullPath"), good);
    QStringList expected;
    for (const QString &path : std::as_const(bad))
        expected << refusal(path);
    EXPECT_EQ(shown, expected);
    // Each alert came while its own probe was the last one started.
    EXPECT_EQ(probesWhenShown, (QList<int>{1, 3, 5, 7}));
    EXPECT_TRUE(childrenCollected(w));
}

// A probe that goes on writing after its verdict: what it writes is not kept.
TEST_F(ProbeTest, TextAfterTheVerdictIsNotKept) {
    oak_winctrl &w = makeWindow();
    // Removing 7 characters takes off "exit 1\n". The verdict is written, then after 50 ms a 32
    // MiB flood follows before the exit.
    const QString path = mediaFile("chatty.mpg", goodProbe("00:00:05.00").chopped(7) +
                                                     "sleep 50\nflood 33554432\nexit 1\n");
    addFiles({path});
    // This is the largest amount of stderr left unread on any probe at any poll; it must stay
    // under 1 MiB.
    qint64 mostKept = 0;
    EXPECT_TRUE(waitFor([&] {
        const QList<QProcess *> probes = w.findChildren<QProcess *>();
        for (QProcess *probe : probes) {
            // bytesAvailable counts the current read channel, so stderr is selected first.
            probe->setReadChannel(QProcess::StandardError);
            mostKept = std::max(mostKept, probe->bytesAvailable());
        }
        // The wait ends when the file is listed and no probe object is left.
        return !w.mediaFiles.isEmpty() && probes.isEmpty();
    }));
    EXPECT_EQ(column("fullPath"), QStringList{path});
    EXPECT_LT(mostKept, 1 << 20);
}

// A real alert runs a nested event loop: the refused probe goes on writing and ends, and a
// conversion goes on, while it is open.
TEST_F(ProbeTest, TextArrivingWhileTheRefusalIsShownGivesNoSecondVerdict) {
    oak_winctrl &w = makeWindow();
    // The conversion script reports a 10 s duration and then a frame count every 40 ms. Each count
    // ends in a carriage return, so the bar keeps moving for about a second.
    QString convert = "touch\nout Input #0, mpeg, from 'x':\\n  Duration: 00:00:10.00, start: 0\\n"
                      "  Stream #0:0: Video: mpeg1video\\n\n";
    for (int frame = 12; frame <= 250; frame += 12)
        convert += QString("sleep 40\nout frame= %1 q=2.0 size=1kB time=1.00\\r\n").arg(frame);
    convert += "exit 0\n";
    // The third argument is the conversion script; the probe uses the default text.
    const QString video = mediaFile("v.mpg", QString(), convert);
    addFiles({video});
    ASSERT_TRUE(waitForProbes());
    // The run starts, and the wait goes on until the bar has moved, so the conversion is under way
    // before the refused file is added.
    w.runFFMPEG();
    ASSERT_TRUE(waitFor([&] { return w.indicator->value() > 0; }));

    // After its refusal, the probe writes more text. This text has its own ")" followed by a line
    // feed and "[", and a later "Duration", and neither may produce a second verdict.
    const QString refused = mediaFile(
        "r.vob", refusedProbe.chopped(QString("exit 1\n").size()) +
                     "sleep 100\nout more (a) (b)\\n[c]\\n\nsleep 100\nout Input #0 Stream #0 "
                     "Duration: 00:00:09.00 (x) (y)\\n\nsleep 100\nexit 1\n");
    bool barMoved = false;
    bool probeEnded = false;
    // While the alert is open, it waits for the bar to move and for every process other than the
    // running encoder to stop.
    onAlert = [&] {
        const int before = w.indicator->value();
        waitFor([&] {
            barMoved = w.indicator->value() != before;
            probeEnded = true;
            for (QProcess *p : w.findChildren<QProcess *>())
                probeEnded = probeEnded && (p == encoder(w) || p->state() == QProcess::NotRunning);
            return barMoved && probeEnded;
        });
    };
    addFiles({refused});
    ASSERT_TRUE(waitForProbes());
    EXPECT_TRUE(barMoved);
    EXPECT_TRUE(probeEnded);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].second, refusal(refused));

    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(column("fullPath"), QStringList{video});
    EXPECT_EQ(statuses(), QStringList{"finished"});
    EXPECT_TRUE(childrenCollected(w));
}

TEST_F(ProbeTest, OpenDialogOffersTheThirteenExtensionsInAnyLetterCase) {
    oak_winctrl &w = makeWindow();
    w.addFile();
    EXPECT_EQ(openDialogTitle, "Please select Media Files");
    const QStringList extensions{"mpg", "mlv", "mpe", "mpeg", "dat", "m2v", "vob",
                                 "tp",  "ts",  "avi", "mov",  "asf", "mp4"};
    EXPECT_EQ(openDialogExtensions, extensions);

    // The filter reads plainly; the dialog (Qt's own, its filter not case-sensitive) matches
    // the patterns in any letter case.
    EXPECT_TRUE(dialogs::extensionFilter(openDialogExtensions)
                    .startsWith("Media Files (*.mpg *.mlv *.mpe *.mpeg *.dat "));
    // Group 2 is the text inside the last parentheses, that is, the space-separated patterns.
    const QRegularExpressionMatch filter =
        QRegularExpression(R"(^(.*)\(([^()]*)\)$)")
            .match(dialogs::extensionFilter(openDialogExtensions));
    ASSERT_TRUE(filter.hasMatch());
    QList<QRegularExpression> patterns;
    // Each pattern becomes a case-insensitive regular expression that must match the whole name,
    // as the "clip.mpgx" case below shows.
    for (const QString &pattern : filter.captured(2).split(' ', Qt::SkipEmptyParts))
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto offered = [&](const QString &name) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const QRegularExpression &p) { return p.match(name).hasMatch(); });
    };
    for (const QString &ext : extensions) {
        QString mixed = ext;
        // Only the first letter is raised, for example "Mpg", so that mixed case is covered too.
        mixed[0] = mixed[0].toUpper();
        for (const QString &name : {"clip." + ext, "CLIP." + ext.toUpper(), "Clip." + mixed})
            EXPECT_TRUE(offered(name)) << name.toStdString();
    }
    // These names fall outside the patterns: another extension, a longer suffix, no dot, or
    // nothing after the dot.
    for (const QString name : {"song.mp3", "SONG.MP3", "clip.mpg.txt", "clipmpg", "clip.m4v",
                               "clip.", "notes.txt", "clip.mpgx"})
        EXPECT_FALSE(offered(name)) << name.toStdString();
}

TEST_F(ProbeTest, CancelledOpenDialogChangesNothingEvenWhileProbing) {
    oak_winctrl &w = makeWindow();
    // An empty list stands for a cancelled dialog; it must start no probe and enable nothing.
    addFiles({});
    EXPECT_FALSE(w.button_clear->isEnabled());
    EXPECT_FALSE(w.button_encode->isEnabled());
    EXPECT_EQ(w.aTask, nullptr);
    EXPECT_TRUE(encoderCalls().isEmpty());

    const QString a = mediaFile("a.mpg", "sleep 100\n" + goodProbe("00:00:04.00"));
    const QString b = mediaFile("b.mpg");
    addFiles({a, b});
    // The probe running for a is kept, so that a second cancel can be checked to replace neither
    // it nor the queue.
    QProcess *probe = w.aTask;
    addFiles({});
    EXPECT_EQ(w.aTask, probe);
    EXPECT_EQ(w.aTaskArray, (QStringList{a, b}));
    ASSERT_TRUE(waitForProbes());
    EXPECT_EQ(column("fullPath"), (QStringList{a, b}));
    EXPECT_EQ(column("duration"), (QStringList{"00:00:04", "00:00:02"}));
    EXPECT_TRUE(alerts.empty());
}

} // namespace
