// Argument lists the encoder must refuse before anything runs, and a missing real tool.

#include "encoder_process.h"

#include "support/media.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace enctest;

namespace {

// An unopenable file gives an empty array, which never equals the 32-byte SHA-256 taken from a
// readable input.
QByteArray digest(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// One representative of each kind; the complete set of values is checked in
// encoder_core_test without processes.
TEST(EncoderRefusal, MalformedListsExitWithStatusTwoAndWriteNothing) {
    const QString in = mpeg1Clip();
    ASSERT_FALSE(in.isEmpty());
    const QString mp4 = workPath("refused.mp4");
    const QString mp3 = workPath("refused.mp3");
    // Each list breaks one rule: empty, "-i" with no path, an unknown flag, or a known form with
    // one bad value (ogg codec, bitrate 0, channels "5.1", mp3 settings with an .mp4 output, a
    // three-part or zero size, a rate of "abc", video to .mp3, or mpeg4 swapped for h264).
    const QStringList cases[] = {
        {},
        {"-i"},
        {"-x", in},
        {"-i", in, "-y", mp3},
        audioArgs(in, "ogg", "192", "2", "44100", mp3),
        audioArgs(in, "mp3", "0", "2", "44100", mp3),
        audioArgs(in, "mp3", "192", "5.1", "44100", mp3),
        audioArgs(in, "mp3", "192", "2", "44100", mp4),
        videoArgs(in, "192", "2", "44100", "1500", "25", "1*2*3", mp4),
        videoArgs(in, "192", "2", "44100", "1500", "25", "0*0", mp4),
        videoArgs(in, "192", "2", "44100", "1500", "abc", "320*240", mp4),
        videoArgs(in, "192", "2", "44100", "1500", "25", "320*240", mp3),
        videoArgs(in, "192", "2", "44100", "1500", "25", "320*240", mp4)
            .replaceInStrings("mpeg4", "h264"),
    };
    // The status must be 2 and the output exactly one line: one newline, and it comes last.
    for (const QStringList &args : cases) {
        const Conversion r = convert(args);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.raw.count('\n'), 1) << r.raw.constData();
        EXPECT_TRUE(r.raw.endsWith('\n')) << r.raw.constData();
        // Both outputs are checked after every case, so a file left by any earlier case also fails
        // the cases after it.
        EXPECT_FALSE(QFile::exists(mp4));
        EXPECT_FALSE(QFile::exists(mp3));
    }
}

// The output is named three ways: the same path, a symlink to it, and a "./" path; each must be
// refused and the input's digest stay unchanged.
TEST(EncoderRefusal, OutputThatIsTheInputIsRefused) {
    const QString in = workPath("self.mp3");
    ASSERT_TRUE(QFile::copy(mpeg1Clip(), in));
    const QString link = workPath("self-link.mp3");
    ASSERT_TRUE(QFile::link(in, link));
    const QByteArray before = digest(in);
    for (const QString &out : {in, link, workPath("./self.mp3")}) {
        const Conversion r = convert(audioArgs(in, "mp3", "192", "2", "44100", out));
        EXPECT_EQ(r.exitCode, 2) << r.raw.constData();
        EXPECT_EQ(r.raw.count('\n'), 1) << r.raw.constData();
        EXPECT_EQ(digest(in), before);
    }
}

// Three PATHs: an empty folder, a folder whose only ffmpeg is a link to the encoder, and the
// encoder's own folder (section('/', 0, -2) drops the last path part); each must end with status
// 127.
TEST(EncoderRefusal, MissingRealToolExitsWith127) {
    const QString empty = workPath("empty-bin");
    const QString selfOnly = workPath("self-bin");
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(QDir().mkpath(selfOnly));
    // The encoder is itself named ffmpeg: it must not take itself for the real tool.
    ASSERT_TRUE(QFile::link(TOVALINE_ENCODER_PATH, selfOnly + "/ffmpeg"));
    const QString out = workPath("no-tool.mp3");
    for (const QString &path :
         {empty, selfOnly, QString(TOVALINE_ENCODER_PATH).section('/', 0, -2)}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // PATH is replaced, not extended, so only the given folder is searched.
        env.insert("PATH", path);
        const Conversion r =
            convert(audioArgs(mpeg1Clip(), "mp3", "192", "2", "44100", out), {}, env, 20000);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 127) << r.raw.constData();
        EXPECT_EQ(r.raw.count('\n'), 1) << r.raw.constData();
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
