// Which of the paths dropped or named at start-up are probed, and why an odd one cannot be.
#include "engine/media_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Extensions are given without dots and in lower case; b.VOB being found shows the match ignores
// case.
const QStringList Extensions{"mpg", "vob", "mov"};

class MediaPathsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &relative) const { return dir.path() + '/' + relative; }
    // Makes any missing parent folders, then an empty file, and answers its full path.
    QString touch(const QString &relative) const {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile(path(relative)).open(QIODevice::WriteOnly);
        return path(relative);
    }
    // EXPECT_EQ rather than ASSERT_EQ, as gtest's ASSERT macros only work in functions returning
    // void.
    QString link(const QString &target, const QString &relative) const {
        // As given: QFile::link would make a relative target absolute from where we run.
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(path(relative)).constData()),
                  0);
        return path(relative);
    }
    // A named pipe that only its owner can read and write.
    QString fifo(const QString &relative) const {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path(relative)).constData(), 0600), 0);
        return path(relative);
    }
};

// A folder's own entries come before those of its subfolder, and a folder reached twice or a file
// reached under a second name is listed once; unreadable entries with a media extension, such as
// the self-link, the dangling link and the pipe, stay in the list.
TEST_F(MediaPathsTest, EachRealFolderAndFileOnceWithOddOnesKeptForTheirReason) {
    const QString a = touch("top/a.mpg");
    const QString b = touch("top/sub/b.VOB");
    touch("top/notes.txt");
    // "up" leads back to top, a folder already being walked.
    link("..", "top/sub/up");       // back to top: followed once
    link(path("top/sub"), "top/z"); // the same folder again, under another name
    link(a, "top/same.mpg");        // the same file again
    const QString pipe = fifo("top/pipe.mpg");
    const QString loop = link(path("top/loop.mov"), "top/loop.mov");
    const QString nowhere = link(path("gone.mpg"), "top/nowhere.mpg");
    // No media extension, so it is left out though it is a pipe like pipe.mpg.
    fifo("top/other-pipe");
    EXPECT_EQ(collectMediaPaths({path("top")}, Extensions),
              (QStringList{a, loop, nowhere, pipe, b}));
    // Named twice, or a file and its folder: still once each.
    EXPECT_EQ(collectMediaPaths({a, b, b, path("top")}, Extensions),
              (QStringList{a, b, loop, nowhere, pipe}));
}

// Named paths without a media extension: the text file is dropped unless NamedPaths::All is given,
// while the pipe named "pipe" is kept either way.
TEST_F(MediaPathsTest, NamedPathsAreKeptAsNamedOnTheCommandLineOnlyMediaFromADrop) {
    const QString text = touch("notes.txt");
    const QString clip = touch("clip.mov");
    const QString pipe = fifo("pipe");
    const QString inFolder = touch("folder/c.mpg");
    EXPECT_EQ(collectMediaPaths({text, clip, pipe, path("folder")}, Extensions),
              (QStringList{clip, pipe, inFolder}));
    EXPECT_EQ(collectMediaPaths({text, clip, pipe, path("folder")}, Extensions, NamedPaths::All),
              (QStringList{text, clip, pipe, inFolder}));
}

// An empty reason means a readable regular file; a link is judged by what it leads to, so a link
// to a device reads as a device.
TEST_F(MediaPathsTest, ReasonsSayWhatAPathIs) {
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {touch("clip.mpg"), ""},
        {fifo("pipe.mpg"), "is a named pipe, not a regular file"},
        {"/dev/null", "is a device, not a regular file"},
        {link("/dev/zero", "zero.mpg"), "is a device, not a regular file"},
        {link(path("loop.mpg"), "loop.mpg"), "cannot be read: too many levels of symbolic links"},
        {path("missing.mpg"), "cannot be read: no such file or directory"},
        {dir.path(), "is a folder, not a regular file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unreadableReason(c.path), c.reason) << c.path.toStdString();
}

// The owner permission bits below do not stop root, so the test cannot run as root.
TEST_F(MediaPathsTest, UnreadableFilesAndFoldersSayPermissionDenied) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString file = touch("locked.mpg");
    const QString folder = path("closed");
    touch("closed/inside.mpg");
    // Leaves only write permission, so the owner can no longer read the file or list the folder.
    QFile::setPermissions(file, QFile::WriteOwner);
    QFile::setPermissions(folder, QFile::WriteOwner);
    EXPECT_EQ(unreadableReason(file), "cannot be read: permission denied");
    // A folder that cannot be listed is answered as itself rather than dropped.
    EXPECT_EQ(collectMediaPaths({folder}, Extensions), QStringList{folder});
    EXPECT_EQ(unreadableReason(folder), "cannot be read: permission denied");
    // Gives the folder back read and search permission so the temporary directory can remove what
    // is inside.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
