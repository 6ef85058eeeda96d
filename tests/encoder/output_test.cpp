// What the encoder does with its output file: a name already taken is left alone, and
// whatever makes a conversion fail (a failing or killed tool, a full disk, a flood of
// text) leaves no output behind.

#include "encoder_process.h"

#include "encoder/protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

using namespace enctest;

namespace {

QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool makeEmpty(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

TEST(EncoderOutput, AnEmptyReservationIsWrittenOverAndAnythingElseIsLeftAlone) {
    const QString in = mpeg1Clip();
    ASSERT_FALSE(in.isEmpty());
    // The application reserves the name by creating the file empty.
    const QString reserved = workPath("reserved.mp3");
    ASSERT_TRUE(makeEmpty(reserved));
    const Conversion done = convert(audioArgs(in, "mp3", "128", "2", "44100", reserved));
    EXPECT_EQ(done.exitCode, 0) << done.raw.constData();
    EXPECT_GT(playableSeconds(reserved), 1.5);

    // Refused before the real tool runs: it would leave this mark.
    const QString mark = workPath("tool-ran");
    const QProcessEnvironment env = fakeTool("marking", "touch '" + mark + "'; exit 1");
    const QString target = workPath("link-target.mp3");
    ASSERT_TRUE(makeEmpty(target));
    int lock = -1;
    const struct {
        const char *name;
        std::function<bool(const QString &)> make;
    } cases[] = {
        {"holds something",
         [](const QString &p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly) && f.write("precious") == 8;
         }},
        {"is a folder",
         [](const QString &p) {
             return QDir().mkpath(p);
         }},
        {"is a link to an empty file",
         [&](const QString &p) {
             return QFile::link(target, p);
         }},
        {"is held by another conversion",
         [&](const QString &p) {
             if (!makeEmpty(p))
                 return false;
             lock = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
             return lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = workPath(QString("taken %1.mp3").arg(c.name));
        ASSERT_TRUE(c.make(out));
        const QFileInfo before(out);
        const QByteArray held = contents(out);
        const Conversion r = convert(audioArgs(in, "mp3", "128", "2", "44100", out), {}, env);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, protocol::ExitOutputTaken) << r.raw.constData();
        EXPECT_EQ(r.raw.count('\n'), 1) << r.raw.constData();
        EXPECT_FALSE(QFile::exists(mark));
        const QFileInfo after(out);
        EXPECT_TRUE(after.exists());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(contents(out), held);
    }
    EXPECT_EQ(QFileInfo(target).size(), 0);
    if (lock >= 0)
        ::close(lock);
}

// Whatever ends a conversion in failure, the file it was writing goes; the reason is the
// last line.
TEST(EncoderOutput, AFailedConversionLeavesNoOutput) {
    const struct {
        const char *name;
        QString script;
        bool reserved; // the application reserved the name beforehand
        int status;
        QByteArray reason;
    } cases[] = {
        {"fails after writing", "printf junk > \"$out\"; exit 1", true, 1, "exit status 1"},
        {"is killed while writing", "printf junk > \"$out\"; kill -KILL $$", false, 1, "signal 9"},
        {"runs out of disk space",
         "printf junk > \"$out\"; echo 'Error writing trailer: No space left on device' >&2; "
         "exit 1",
         true, protocol::ExitDiskFull, "the disk is full"},
        {"floods one endless line",
         "printf junk > \"$out\"; head -c 67108864 /dev/zero | tr '\\0' x; exit 1", true, 1,
         "exit status 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = workPath(QString("failed %1.mp4").arg(c.name));
        if (c.reserved) {
            ASSERT_TRUE(makeEmpty(out));
        }
        const Conversion r =
            convert(videoArgs(mpeg1Clip(), "128", "2", "44100", "800", "25", "320*240", out), {},
                    fakeTool("failing", c.script));
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.status) << r.raw.right(2000).constData();
        EXPECT_TRUE(lastLine(r.raw).contains(c.reason)) << lastLine(r.raw).constData();
        EXPECT_FALSE(QFile::exists(out));
        // A line without end is cut, not passed on.
        EXPECT_LT(r.raw.size(), 64 * 1024);
    }
}

// The sound is made by a tool of its own, and a long picture by two: when only one of them
// fails, the file fails with its reason, and neither the output nor a part file stays.
TEST(EncoderOutput, AFailedToolOfASplitConversionFailsTheFileAndLeavesNothing) {
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(real.isEmpty());
    const struct {
        const char *name;
        const char *runs; // a pattern of the failing run's arguments
        bool longClip;
        const char *fail;
        int status;
        QByteArray reason;
    } cases[] = {
        {"sound exits", "*' -vn '*", false, "exit 1", 1, "exit status 1"},
        {"sound fills the disk", "*' -vn '*", false,
         "echo 'Error writing trailer: No space left on device' >&2; exit 1",
         protocol::ExitDiskFull, "the disk is full"},
        {"first half exits", "*trim=end_frame*", true, "exit 1", 1, "exit status 1"},
        {"second half exits", "*trim=start_frame*", true, "exit 1", 1, "exit status 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = workPath(QString("split side %1.mp4").arg(c.name));
        // Only the matching run fails; the others are the real tool.
        const QString script =
            QString("case \" $* \" in %1) printf junk > \"$out\"; %2;; esac; exec '%3' \"$@\"")
                .arg(c.runs, c.fail, real);
        const Conversion r = convert(videoArgs(c.longClip ? longClip() : mpeg1Clip(), "128", "2",
                                               "44100", "800", "25", "320*240", out),
                                     {}, fakeTool(QString("side-%1").arg(&c - cases), script));
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.status) << r.raw.right(2000).constData();
        EXPECT_TRUE(lastLine(r.raw).contains(c.reason)) << lastLine(r.raw).constData();
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_TRUE(hiddenLeftovers().isEmpty()) << hiddenLeftovers().join(' ').toStdString();
    }
}

} // namespace
