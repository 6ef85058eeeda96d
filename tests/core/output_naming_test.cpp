/*
 * Checks how appendPath names a conversion's output: the input's name up to its last dot, an @, a
 * stamp from clock_seam and the suffix, inside the given folder. A name already taken gets the
 * first free -N number, the chosen name is held by creating an empty file, and long names are
 * shortened by whole characters to fit in 255 bytes. FormatDateTime's stamp and
 * createFileDirectory's default folder are checked too. The fixture fixes the clock for each test
 * and restores it afterwards.
 */
#include "engine/output_naming.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class OutputNamingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override {
        // Every stamp here comes from this one fixed moment, so expected names can be spelled out.
        clock_seam::setNow([] { return QDateTime(QDate(2026, 12, 6), QTime(3, 19, 10)); });
    }
    // An empty function restores the real clock, so no later test sees the fixed time.
    void TearDown() override { clock_seam::setNow({}); }
    static void touch(const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(OutputNamingTest, NameIsBaseNameAtStampAndSuffix) {
    // The base is everything before the last dot: "a..b" keeps "a.", and a name with no dot, or
    // with only a suffix, leaves nothing before the @.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"/Users/me/Movies/clip.mpg", ".mp4", "clip@2026-12-06-03-19-10.mp4"},
        {"/Users/me/Movies/trip.part1.vob", ".mp3", "trip.part1@2026-12-06-03-19-10.mp3"},
        {"/Volumes/Disc/VIDEO_TS/VTS_01_1.vob", ".aac", "VTS_01_1@2026-12-06-03-19-10.aac"},
        {"/m/clip.", ".mp4", "clip@2026-12-06-03-19-10.mp4"},
        {"/m/.mpg", ".mp4", "@2026-12-06-03-19-10.mp4"},
        {"/m/README", ".mp4", "@2026-12-06-03-19-10.mp4"},
        {"/m/a..b", ".mp4", "a.@2026-12-06-03-19-10.mp4"},
        {"/m/my clip #1.mpg", ".mp4", "my clip #1@2026-12-06-03-19-10.mp4"},
    };
    const QString folder = dir.path() + "/Converted Files/";
    for (const auto &[in, suffix, name] : cases)
        EXPECT_EQ(appendPath(in, suffix, folder), folder + name) << in;
    // Each field is zero-padded to two digits and the fields are joined by dashes.
    EXPECT_EQ(FormatDateTime(QDateTime(QDate(2026, 1, 2), QTime(23, 4, 5))), "2026-01-02-23-04-05");
}

TEST_F(OutputNamingTest, TakenNameGetsTheFirstFreeNumberAndNothingIsOverwritten) {
    const QString folder = dir.path() + '/';
    const QString first = appendPath("/a/clip.mpg", ".mp4", folder);
    touch(first);
    // Another folder but the same base name, so it clashes with first.
    const QString second = appendPath("/b/clip.vob", ".mp4", folder);
    EXPECT_EQ(second, folder + "clip@2026-12-06-03-19-10-2.mp4");
    touch(second);
    touch(folder + "clip@2026-12-06-03-19-10-4.mp4");
    // With -2 and -4 taken, the search stops at the first free number, -3, not one past the
    // highest.
    EXPECT_EQ(appendPath("/c/clip.ts", ".mp4", folder), folder + "clip@2026-12-06-03-19-10-3.mp4");
    // Another suffix is another name.
    EXPECT_EQ(appendPath("/c/clip.ts", ".mp3", folder), folder + "clip@2026-12-06-03-19-10.mp3");
    // A dangling link counts as taken: writing through it would create a file elsewhere.
    ASSERT_TRUE(QFile::link(dir.path() + "/nowhere", folder + "x@2026-12-06-03-19-10.aac"));
    // The dangling link holds the plain name, so this gets -2 just as a real file would cause.
    EXPECT_EQ(appendPath("/c/x.mpg", ".aac", folder), folder + "x@2026-12-06-03-19-10-2.aac");
}

TEST_F(OutputNamingTest, ChosenNameIsReservedSoNoOtherConversionGetsIt) {
    // Nothing is written between the calls: the first name is held by its empty file.
    const QString folder = dir.path() + '/';
    // Each call creates an empty file for the name it returns, so the second call finds the first
    // name taken.
    const QString first = appendPath("/a/clip.mpg", ".mp4", folder);
    const QString second = appendPath("/b/clip.vob", ".mp4", folder);
    EXPECT_EQ(first, folder + "clip@2026-12-06-03-19-10.mp4");
    EXPECT_EQ(second, folder + "clip@2026-12-06-03-19-10-2.mp4");
    for (const QString &path : {first, second}) {
        const QFileInfo info(path);
        EXPECT_TRUE(info.isFile()) << path.toStdString();
        EXPECT_EQ(info.size(), 0) << path.toStdString();
    }
    // A folder that cannot hold files still gets its name; the encoder says why it fails.
    const QString missing = dir.path() + "/missing/";
    EXPECT_EQ(appendPath("/a/clip.mpg", ".mp4", missing), missing + "clip@2026-12-06-03-19-10.mp4");
    // Nothing is created for a missing folder, neither the folder nor the file.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(OutputNamingTest, LongNamesAreCutAtACharacterToFitTheFileSystem) {
    const QString folder = dir.path() + '/';
    // Each base is longer than the 231 bytes left beside the 24-byte tail; for the 249 'a' case
    // the base is cut to 231 bytes, giving exactly 255.
    const QString bases[] = {
        QString(249, 'a'), QString(124, QChar(0xE9)),       // 2 bytes each
        QString("a") + QString(82, QChar(0x20AC)),          // 3 bytes each
        QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(62), // 4 bytes each
    };
    for (const QString &base : bases) {
        SCOPED_TRACE(base.left(2).toStdString());
        // The same input twice: the first call holds its name, so the second gets -2 and a tail
        // two bytes longer.
        for (const char *tail : {"@2026-12-06-03-19-10.mp4", "@2026-12-06-03-19-10-2.mp4"}) {
            const QString out = appendPath("/m/" + base + ".mpg", ".mp4", folder);
            const QString name = out.mid(folder.size());
            const QByteArray bytes = QFile::encodeName(name);
            EXPECT_LE(bytes.size(), 255);
            EXPECT_GT(bytes.size(), 255 - 4);          // no more than one character too many is cut
            EXPECT_EQ(QString::fromUtf8(bytes), name); // no character cut in two
            EXPECT_TRUE(name.endsWith(QLatin1String(tail))) << name.toStdString();
            // The part kept before the @ is a prefix of the base, so cutting only removes from its
            // end.
            EXPECT_TRUE(base.startsWith(name.section('@', 0, 0)));
            EXPECT_TRUE(QFileInfo(out).isFile());
        }
    }
}

TEST_F(OutputNamingTest, DefaultFolderIsMadeOnlyWhenMissing) {
    const QString home = dir.path();
    // The default folder is "Converted Files" under the given home, answered with a trailing slash
    // and created when missing.
    EXPECT_EQ(createFileDirectory(home), home + "/Converted Files/");
    EXPECT_TRUE(QFileInfo(home + "/Converted Files").isDir());
    touch(home + "/Converted Files/keep.mp4");
    EXPECT_EQ(createFileDirectory(home), home + "/Converted Files/");
    EXPECT_TRUE(QFile::exists(home + "/Converted Files/keep.mp4"));

    // An entry of that name that is no folder is left alone.
    QTemporaryDir other;
    // A plain file of that name is left in place and its path is still answered.
    touch(other.path() + "/Converted Files");
    EXPECT_EQ(createFileDirectory(other.path()), other.path() + "/Converted Files/");
    EXPECT_TRUE(QFileInfo(other.path() + "/Converted Files").isFile());
}

} // namespace
