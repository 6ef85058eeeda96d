// Stop requests: repeated, early, unanswered by the tool, or made by the application's
// death or by its reading end going away.

#include "encoder_process.h"

#include "support/media.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>

using namespace enctest;

namespace {

QStringList stopArgs(const QString &out, const QString &in = longClip()) {
    return videoArgs(in, "128", "2", "44100", "800", "25", "320*240", out);
}

// The long clip's picture alone.
QString silentLongClip() {
    QString path = workPath("long-silent.mpg");
    if (!QFile::exists(path))
        testmedia::run("ffmpeg", {"-v", "error", "-y", "-i", longClip(), "-map", "0:v", "-c",
                                  "copy", "-f", "mpeg", path});
    return path;
}

// Gone, or a zombie that nobody reaped: either way no longer running.
bool running(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    return !stat.mid(stat.lastIndexOf(')') + 2, 1).startsWith('Z');
}

qint64 childOf(qint64 pid) {
    QFile f(QString("/proc/%1/task/%1/children").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().split(' ').value(0).toLongLong();
}

// The window sends Stop, the user clicks again, and closing sends one more: only the first
// reaches the tool, which then writes a complete file.
TEST(EncoderStop, RepeatedStopRequestsStillLeaveAPlayablePartial) {
    const QString out = workPath("stopped twice.mp4");
    int sent = 0;
    const Conversion run = convert(stopArgs(out), [&sent](QProcess &p, const Conversion &r) {
        if (sent == 0 && r.lastFrame) {
            p.terminate();
            QThread::usleep(3000);
            p.terminate();
            ::kill(static_cast<pid_t>(p.processId()), SIGINT);
            sent = 3;
        } else if (sent > 0 && sent < 6) {
            p.terminate();
            ++sent;
        }
    });
    ASSERT_GT(sent, 0) << run.raw.constData();
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.raw.constData();
    EXPECT_TRUE(lastLine(run.raw).startsWith("Stopped on request")) << run.raw.constData();
    EXPECT_TRUE(lastLine(run.raw).contains("kept")) << run.raw.constData();
    const double seconds = playableSeconds(out);
    EXPECT_GT(seconds, 0.0) << "the partial file must play";
    EXPECT_LT(seconds, 19.0) << "the conversion was not stopped";
}

// Stopped while picture and sound are made apart: one file with both, each up to about
// where the other got, and no part file left. The clip's picture is made in two halves: a
// stop while the first half runs keeps only what it made (the second's frames would follow
// a gap); once the first half is whole, what the second made so far follows it.
TEST(EncoderStop, StopLeavesOneFileWithPictureAndSoundAndNoParts) {
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(real.isEmpty());
    const struct {
        const char *name;
        // Runs slowed down (a pattern of their arguments), and the pace at which they read the
        // clip: the second half at four times the clip's, so that the first half is whole
        // long before the second is; both halves at half the clip's, so that the second
        // would still run, without a frame made, when the grace after a stop has passed.
        const char *slowRuns;
        const char *pace;
        bool withSound;
        qint64 stopAfterFrame; // 250 frames make the first half
        double minSeconds;
        double maxSeconds;
    } cases[] = {
        {"during the first half", nullptr, nullptr, true, 25, 0.5, 10.0},
        {"during the second half", "*trim=start_frame*", "4", true, 275, 11.0, 19.0},
        {"of a picture without sound", "*trim=*", "0.5", false, 25, 0.5, 10.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = workPath(QString("stopped joined %1.mp4").arg(c.name));
        const QProcessEnvironment env =
            c.slowRuns != nullptr
                ? fakeTool(QString("slow-%1").arg(&c - cases),
                           QString("case \" $* \" in %1) exec '%2' -readrate %3 \"$@\";; esac; "
                                   "exec '%2' \"$@\"")
                               .arg(c.slowRuns, real, c.pace))
                : QProcessEnvironment::systemEnvironment();
        bool sent = false;
        const Conversion run = convert(
            stopArgs(out, c.withSound ? longClip() : silentLongClip()),
            [&sent, &c](QProcess &p, const Conversion &r) {
                if (!sent && r.lastFrame && *r.lastFrame > c.stopAfterFrame) {
                    p.terminate();
                    sent = true;
                }
            },
            env);
        ASSERT_TRUE(sent) << run.raw.constData();
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.raw.constData();
        EXPECT_TRUE(lastLine(run.raw).contains("kept")) << run.raw.constData();
        EXPECT_GT(playableSeconds(out), 0.0) << "the partial file must play";
        const StreamSeconds s = streamSeconds(out);
        EXPECT_GT(s.video, c.minSeconds);
        EXPECT_LT(s.video, c.maxSeconds);
        if (c.withSound) {
            EXPECT_NEAR(s.video, s.audio, 0.25) << "cut where the shorter part ended";
        }
        EXPECT_TRUE(hiddenLeftovers().isEmpty()) << hiddenLeftovers().join(' ').toStdString();
    }
}

// The encoder's tool whose arguments hold `mark`, or 0.
qint64 toolWith(qint64 encoder, const QByteArray &mark) {
    QFile children(QString("/proc/%1/task/%1/children").arg(encoder));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &pid : children.readAll().trimmed().split(' ')) {
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid.constData()));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(mark))
            return pid.toLongLong();
    }
    return 0;
}

// A tool held with SIGSTOP when the stop request comes is let go on, so that it finishes its
// part like the others: the file keeps picture and sound.
TEST(EncoderStop, AToolHeldStoppedFinishesItsPartOnStop) {
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(real.isEmpty());
    // The sound at the clip's pace, so that it is still at work when it is held.
    const QProcessEnvironment env = fakeTool(
        "sound-at-pace",
        QString(
            "case \" $* \" in *\" -vn \"*) exec '%1' -readrate 1 \"$@\";; esac; exec '%1' \"$@\"")
            .arg(real));
    const QString out = workPath("sound held.mp4");
    qint64 held = 0;
    bool sent = false;
    const Conversion run = convert(
        stopArgs(out),
        [&](QProcess &p, const Conversion &r) {
            if (!sent && r.lastFrame && *r.lastFrame > 25) {
                held = toolWith(p.processId(), "-vn");
                if (held > 0)
                    ::kill(static_cast<pid_t>(held), SIGSTOP);
                p.terminate();
                sent = true;
            }
        },
        env);
    ASSERT_TRUE(sent) << run.raw.constData();
    EXPECT_GT(held, 0);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.raw.constData();
    EXPECT_TRUE(lastLine(run.raw).contains("the part converted so far is kept"))
        << run.raw.constData();
    EXPECT_GT(playableSeconds(out), 0.0) << "the partial file must play";
    const StreamSeconds s = streamSeconds(out);
    EXPECT_GT(s.video, 0.5);
    EXPECT_NEAR(s.video, s.audio, 0.25);
    EXPECT_TRUE(hiddenLeftovers().isEmpty()) << hiddenLeftovers().join(' ').toStdString();
}

// A tool that never takes the stop request is ended after the grace, and only its own part
// is lost: a picture without its sound, or the picture's first half without the second.
TEST(EncoderStop, AToolThatIgnoresTheStopLosesOnlyItsOwnPart) {
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(real.isEmpty());
    const struct {
        const char *name;
        const char *stuckRuns; // a pattern of their arguments
        qint64 stopAfterFrame; // the stuck tool claims 30 frames; 250 make the first half
        double minSeconds;
        double maxSeconds;
        bool withSound;
    } cases[] = {
        {"the sound", "*\" -vn \"*", 25, 0.5, 10.0, false},
        {"the picture's second half", "*trim=start_frame*", 280, 9.5, 10.5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // It reports some work, writes a little of its part, then neither works nor stops.
        const QProcessEnvironment env =
            fakeTool(QString("stuck-%1").arg(&c - cases),
                     QString("case \" $* \" in %1) trap '' TERM INT HUP; "
                             "printf 'frame=30\\nout_time_us=30000000\\nprogress=continue\\n' >&3; "
                             "printf junk > \"$out\"; while :; do sleep 0.1; done;; esac; "
                             "exec '%2' \"$@\"")
                         .arg(c.stuckRuns, real));
        const QString out = workPath(QString("stuck %1.mp4").arg(c.name));
        bool sent = false;
        const Conversion run = convert(
            stopArgs(out),
            [&](QProcess &p, const Conversion &r) {
                if (!sent && r.lastFrame && *r.lastFrame >= c.stopAfterFrame) {
                    p.terminate();
                    sent = true;
                }
            },
            env, 60000);
        ASSERT_TRUE(sent) << run.raw.constData();
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.raw.constData();
        EXPECT_TRUE(lastLine(run.raw).contains("the part converted so far is kept"))
            << run.raw.constData();
        EXPECT_GT(playableSeconds(out), 0.0) << "the partial file must play";
        const StreamSeconds s = streamSeconds(out);
        EXPECT_GT(s.video, c.minSeconds);
        EXPECT_LT(s.video, c.maxSeconds);
        if (c.withSound) {
            EXPECT_NEAR(s.video, s.audio, 0.25);
        } else {
            EXPECT_EQ(s.audio, -1) << "the stuck sound's part";
        }
        EXPECT_TRUE(hiddenLeftovers().isEmpty()) << hiddenLeftovers().join(' ').toStdString();
    }
}

// No tool takes the stop request: none of them made a part that could be read, so nothing
// is kept, and the text says so.
TEST(EncoderStop, AToolThatDoesNotFinishIsKilledAfterTenSeconds) {
    const QString out = workPath("stuck.mp4");
    const QProcessEnvironment env = fakeTool(
        "stuck", "trap '' TERM INT HUP; printf junk > \"$out\"; while :; do sleep 0.1; done");
    bool sent = false;
    QElapsedTimer sinceStop;
    const Conversion run = convert(
        stopArgs(out),
        [&](QProcess &p, const Conversion &r) {
            if (!sent && r.seconds) {
                p.terminate();
                sinceStop.start();
                sent = true;
            }
        },
        env, 60000);
    ASSERT_TRUE(sent) << run.raw.constData();
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.raw.constData();
    EXPECT_GE(sinceStop.elapsed(), 9000);
    EXPECT_TRUE(lastLine(run.raw).contains("was ended, so nothing was kept"))
        << run.raw.constData();
    EXPECT_FALSE(QFile::exists(out));
}

// A stop request that came before the encoder could act on it: the encoder starts with
// it pending, and must not convert.
TEST(EncoderStop, AStopRequestThatCameBeforeTheToolStartedIsObeyed) {
    const QString mark = workPath("early-tool-ran");
    const QString out = workPath("early.mp4");
    const Conversion run =
        convert(stopArgs(out), {}, fakeTool("early", "touch '" + mark + "'; exit 0"), 30000, [] {
            sigset_t term;
            ::sigemptyset(&term);
            ::sigaddset(&term, SIGTERM);
            ::sigprocmask(SIG_BLOCK, &term, nullptr);
            ::raise(SIGTERM);
        });
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.raw.constData();
    EXPECT_TRUE(lastLine(run.raw).contains("before the conversion began")) << run.raw.constData();
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_FALSE(QFile::exists(out));
}

// SIGTERM at a range of moments in the encoder's first milliseconds: however early it
// comes, the file is not converted to its end.
TEST(EncoderStop, AStopRequestInTheFirstMomentsIsNeverLost) {
    for (int delayUs = 0; delayUs <= 12000; delayUs += 1000) {
        SCOPED_TRACE(delayUs);
        const QString out = workPath(QString("early-%1.mp4").arg(delayUs));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(TOVALINE_ENCODER_PATH, stopArgs(out));
        ASSERT_TRUE(p.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (t.nsecsElapsed() < qint64(delayUs) * 1000) {
        }
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(60000));
        const bool converted = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        EXPECT_FALSE(converted) << p.readAll().constData();
        if (QFile::exists(out)) {
            EXPECT_LT(playableSeconds(out), 19.0);
        }
    }
}

// The application killed outright, or its reading end gone: the encoder lets the tool
// finish the file as on Stop and ends.
TEST(EncoderStop, EndsWithTheApplication) {
    const QString in = longClip();
    ASSERT_FALSE(in.isEmpty());
    const struct {
        const char *name;
        const char *script; // run by sh with the encoder as $0 and its arguments
        bool killParent;
    } cases[] = {
        {"parent killed", "\"$0\" \"$@\" >/dev/null 2>&1 & echo $!; wait", true},
        {"reader gone", "\"$0\" \"$@\" 2>&1 | head -c 1 >/dev/null", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = workPath(QString("orphan %1.mp4").arg(c.name));
        QProcess parent;
        parent.start("sh", QStringList{"-c", c.script, TOVALINE_ENCODER_PATH} + stopArgs(out));
        ASSERT_TRUE(parent.waitForStarted(10000));
        if (c.killParent) {
            ASSERT_TRUE(parent.waitForReadyRead(10000));
            const qint64 encoder = parent.readAllStandardOutput().trimmed().toLongLong();
            ASSERT_GT(encoder, 0);
            // Once the tool has written something: into the output, or into the part file
            // it is handed as its descriptor 4 while picture and sound are made apart.
            qint64 tool = 0;
            const auto written = [&out, &tool] {
                return QFileInfo(out).size() > 0 ||
                       QFileInfo(QString("/proc/%1/fd/4").arg(tool)).size() > 0;
            };
            const QDeadlineTimer started(30000);
            while ((tool == 0 || !written()) && !started.hasExpired()) {
                QThread::msleep(10);
                tool = childOf(encoder);
            }
            ASSERT_GT(tool, 0);
            parent.kill();
            parent.waitForFinished(5000);
            const QDeadlineTimer ended(15000);
            while ((running(encoder) || running(tool)) && !ended.hasExpired())
                QThread::msleep(20);
            EXPECT_FALSE(running(encoder));
            EXPECT_FALSE(running(tool));
            for (const qint64 pid : {encoder, tool}) {
                if (running(pid))
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
        } else {
            EXPECT_TRUE(parent.waitForFinished(60000));
        }
        const double seconds = playableSeconds(out);
        EXPECT_GT(seconds, 0.0) << "the partial file must play";
        EXPECT_LT(seconds, 19.0) << "the conversion went on";
    }
}

} // namespace
