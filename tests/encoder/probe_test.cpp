// The probe form ("-i", path), read with the application's probe rules.

#include "encoder_process.h"

#include "support/media.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace enctest;

namespace {

TEST(EncoderProbe, ReadableFilesAreListedWithTheirDuration) {
    for (const QString &in : {mpeg1Clip(), surroundClip()}) {
        ASSERT_FALSE(in.isEmpty());
        const Probe r = probe(in);
        EXPECT_EQ(r.exitCode, 0) << r.raw.constData();
        EXPECT_TRUE(r.listed) << r.raw.constData();
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(r.seconds, 2) << r.raw.constData();
        // The description names the streams as ffmpeg does.
        EXPECT_TRUE(r.raw.contains("Stream #0:0")) << r.raw.constData();
        EXPECT_TRUE(r.raw.contains("Audio: ")) << r.raw.constData();
        EXPECT_FALSE(r.raw.contains(")\n[")) << r.raw.constData();
    }
}

TEST(EncoderProbe, UnreadableFilesAreRefused) {
    QFile empty(workPath("empty.mpg"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A FIFO would block opening it until someone writes.
    const QString fifo = workPath("probe-fifo.mpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString cases[] = {
        workPath("missing.mpg"),
        workPath("empty.mpg"),
        testmedia::junk(workPath("junk.mpg")),
        fifo,
        workPath(""),
        // A name that holds the marks the reader looks for must not change the answer.
        workPath("no such (file)\n[x] #1 #2 Duration: 00:00:09.00, x.mpg"),
    };
    for (const QString &in : cases) {
        ASSERT_FALSE(in.isEmpty());
        const Probe r = probe(in);
        EXPECT_NE(r.exitCode, 0) << r.raw.constData();
        EXPECT_TRUE(r.refused) << r.raw.constData();
        EXPECT_FALSE(r.listed);
        // The reason is the last line, and a single one.
        const QByteArray reason = r.raw.mid(r.raw.lastIndexOf(')') + 2);
        EXPECT_TRUE(reason.startsWith('[') && reason.endsWith('\n')) << r.raw.constData();
        EXPECT_EQ(reason.count('\n'), 1) << r.raw.constData();
    }
}

// A clip at the start of a huge file that holds nothing more (as a preallocated one): it is
// described from what the reading finds in its first megabytes, not after searching the
// whole file, which would take far longer than the probe's deadline.
TEST(EncoderProbe, AHugeFileIsDescribedWithoutReadingItAll) {
    const QString in = workPath("huge.mpg");
    ASSERT_TRUE(QFile::copy(mpeg1Clip(), in));
    QFile huge(in);
    ASSERT_TRUE(huge.resize(qint64(64) << 30)) << "sparse, it takes no room";
    const Probe r = probe(in);
    huge.remove();
    EXPECT_EQ(r.exitCode, 0) << r.raw.constData();
    EXPECT_TRUE(r.listed) << r.raw.constData();
    EXPECT_TRUE(r.raw.contains("Video: mpeg1video")) << r.raw.constData();
}

// A readable file whose name holds ')', '#' and a line break is still listed, with its
// own duration rather than one taken from the name.
TEST(EncoderProbe, MarksInAReadableFileNameDoNotMisleadTheReader) {
    const QString in = workPath("a)\n[b) #1 Duration: 00:09:09.00, x.mpg");
    ASSERT_TRUE(QFile::copy(mpeg1Clip(), in));
    const Probe r = probe(in);
    EXPECT_EQ(r.exitCode, 0) << r.raw.constData();
    EXPECT_TRUE(r.listed) << r.raw.constData();
    EXPECT_EQ(r.seconds, 2) << r.raw.constData();
}

} // namespace
