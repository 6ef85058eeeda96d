// Files and folders dropped on the window are added as the Add dialog adds them.
#include "window_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class DropTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow();
    }
    // Makes an empty file under the fixture's folder, together with any folders above it, and
    // returns its full path. These tests look only at which paths are probed, listed or refused.
    QString touch(const QString &relative) {
        QString path = dir.path() + '/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile(path).open(QIODevice::WriteOnly);
        return path;
    }
    // Drags the paths over the window and drops them; answers whether the drag was taken.
    bool drop(const QStringList &paths) {
        // Both events go straight to the window at the same point with a copy action. A drop
        // counts as taken only when the drag's entry and the drop itself were both accepted.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    }
    // The second word of each encoder call, which is the path that follows "-i".
    QStringList probed() const {
        QStringList paths;
        for (const QStringList &call : encoderCalls())
            paths << call.value(1);
        return paths;
    }
};

// The dropped file comes first, then the tree, searched through its subfolders. Its files are in
// name order with case ignored, so A.MPG comes before b.mpg, and sub/c.Ts before z.mov. Suffixes
// match whatever their case. notes.txt, readme.md and song.mp3 are never listed.
TEST_F(DropTest, FilesAndAFolderTreeAreAddedInNameOrderJunkLeftOut) {
    const QString single = touch("single.VOB");
    const QString junk = touch("notes.txt");
    touch("tree/b.mpg");
    touch("tree/A.MPG");
    touch("tree/readme.md");
    touch("tree/sub/c.Ts");
    touch("tree/sub/song.mp3");
    touch("tree/z.mov");
    ASSERT_TRUE(drop({single, junk, dir.path() + "/tree"}));
    ASSERT_TRUE(waitForProbes());
    const QString tree = dir.path() + "/tree/";
    const QStringList expected{single, tree + "A.MPG", tree + "b.mpg", tree + "sub/c.Ts",
                               tree + "z.mov"};
    EXPECT_EQ(probed(), expected); // every one probed, as from the Add dialog
    EXPECT_EQ(column("fullPath"), expected);
    EXPECT_TRUE(window->button_encode->isEnabled());
}

// The drop itself is still accepted, but nothing is probed, and Encode stays disabled.
TEST_F(DropTest, OnlyJunkAddsNothing) {
    EXPECT_TRUE(drop({touch("a.txt"), touch("b.mp3")}));
    ASSERT_TRUE(waitForProbes());
    EXPECT_TRUE(encoderCalls().isEmpty());
    EXPECT_TRUE(window->mediaFiles.isEmpty());
    EXPECT_FALSE(window->button_encode->isEnabled());
}

// Text that holds no file URL is turned away as soon as it is dragged over the window.
TEST_F(DropTest, TextThatIsNoFileIsRefused) {
    QMimeData data;
    data.setText("hello");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// Dropped or named at start-up alike: folders are searched through, and what is no file the
// encoder could read is refused for what it is, without a probe.
TEST_F(DropTest, FoldersAreSearchedAndOddPathsAreRefusedForWhatTheyAre) {
    // Each round clears the alerts and the encoder log, builds a new window, and uses its own
    // folder, so neither round sees the other's files.
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "dropped" : "command line");
        alerts.clear();
        QFile::remove(encoderLog);
        makeWindow();
        const QString folder = dir.path() + (dropped ? "/dropped" : "/named");
        const QString clip = touch(QFileInfo(folder).fileName() + "/clip.mpg");
        const QString pipe = folder + "/pipe.mpg";
        // The pipe carries a suffix the list would take, so only its file type keeps it out.
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString loop = folder + "-loop.mpg";
        // A link that points to itself can never be opened, which gives the "too many levels of
        // symbolic links" reading.
        ASSERT_EQ(
            ::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
        const QStringList paths{folder, "/dev/null", loop};
        if (dropped)
            ASSERT_TRUE(drop(paths));
        else
            window->addNamedPaths(paths);
        ASSERT_TRUE(waitForProbes());

        EXPECT_EQ(column("fullPath"), QStringList{clip});
        EXPECT_EQ(probed(), QStringList{clip});
        // The alerts come in the order the paths were given: the pipe found inside the folder,
        // then /dev/null, then the looping link.
        std::vector<std::pair<QString, QString>> expected{
            {"Sorry!", "The " + pipe + " is a named pipe, not a regular file."},
            {"Sorry!", "The /dev/null is a device, not a regular file."},
            {"Sorry!", "The " + loop + " cannot be read: too many levels of symbolic links."}};
        EXPECT_EQ(alerts, expected);
    }
}

} // namespace
