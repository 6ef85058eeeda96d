// The application as installed: cmake --install into a staging DESTDIR under a prefix other
// than the configured one, then the installed programs run from there.
#include "support/media.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// exitCode stays -1 when the program did not start, timed out or did not exit normally.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Outcome run(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
    Outcome r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    // Closing stdin means a program that reads it sees end of input at once and does not wait.
    p.closeWriteChannel();
    // A program still running after 120 s is killed, and the result keeps exitCode -1 with no
    // output.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(2000);
        return r;
    }
    // A crash is reported as -1, so tests expecting 0 fail on it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// An unreadable file gives an empty string, so the contains checks that follow fail instead of
// erroring.
QString text(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The install runs once for the whole suite into a temporary DESTDIR, and every test reads from
// that staged tree.
class InstallTest : public ::testing::Test {
protected:
    // The install's outcome is stored and asserted in SetUp, so each test reports an install
    // failure with cmake's stderr, not only the first.
    static void SetUpTestSuite() {
        stage = new QTemporaryDir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", stage->path());
        installed =
            run(TOVALINE_CMAKE, {"--install", TOVALINE_BUILD_DIR, "--prefix", kPrefix}, env);
    }
    // Deleting the QTemporaryDir removes the staged tree with it.
    static void TearDownTestSuite() {
        delete stage;
        stage = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(stage->isValid());
        ASSERT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    }

    // A path under the prefix, inside the staging folder.
    static QString at(const QString &path) { return stage->path() + kPrefix + '/' + path; }
    static QString bin() { return at(TOVALINE_BINDIR); }
    // The libexec and help folders are given relative to bindir; cleanPath folds any ".." so the
    // paths compare equal to the ones the iterator lists.
    static QString libexec() { return QDir::cleanPath(bin() + '/' + TOVALINE_LIBEXEC_FROM_BINDIR); }
    static QString help() { return QDir::cleanPath(bin() + '/' + TOVALINE_HELP_FROM_BINDIR); }
    static QString manual() { return at(TOVALINE_MANDIR) + "/man1/tovaline.1.gz"; }

    // A prefix other than the configured one, so files installed to hard-coded paths would be
    // missing from the staging tree.
    static constexpr const char *kPrefix = "/opt/tovaline-test";
    static constexpr const char *kId = "io.github.tovaline.Tovaline";
    // Static inline members let SetUpTestSuite fill them once and every test in the fixture read
    // them.
    static inline QTemporaryDir *stage = nullptr;
    static inline Outcome installed;
};

TEST_F(InstallTest, InstallsTheProgramsTheDesktopFilesTheDocumentsAndNothingElse) {
    const QString data = QString(TOVALINE_DATADIR) + '/';
    QStringList expected{
        at(TOVALINE_BINDIR) + "/tovaline",
        libexec() + "/ffmpeg",
        help() + "/index.html",
        manual(),
        at(TOVALINE_DOCDIR) + "/copyright",
        at(TOVALINE_DOCDIR) + "/changelog.Debian.gz",
        at(data + "lintian/overrides/tovaline"),
        at(data + "applications/" + kId + ".desktop"),
        at(data + "metainfo/" + kId + ".metainfo.xml"),
        at(data + "mime/packages/" + kId + ".xml"),
        at(data + "icons/hicolor/scalable/apps/" + kId + ".svg"),
    };
    // A PNG icon for each of the seven sizes, named by the same id as the desktop entry.
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        expected << at(data + QString("icons/hicolor/%1x%1/apps/").arg(size) + kId + ".png");
    QStringList files;
    // Files, System and Hidden together list hidden and special files too, so a stray dotfile
    // fails the comparison; folders themselves are not listed.
    QDirIterator it(stage->path(), QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Both lists are sorted because the iterator gives no set order.
    files.sort();
    expected.sort();
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(QFileInfo(libexec() + "/ffmpeg").isExecutable());
    EXPECT_TRUE(QFileInfo(bin() + "/tovaline").isExecutable());

    // The desktop entry, the icon and the metainfo go by one name, and the release is ours.
    const QString entry = text(at(data + "applications/" + kId + ".desktop"));
    // The newlines on both sides make this match a whole line, not a longer value that merely
    // starts with the id.
    EXPECT_TRUE(entry.contains(QString("\nIcon=") + kId + "\n"));
    EXPECT_TRUE(entry.contains("\nExec=tovaline %F\n"));
    const QString metainfo = text(at(data + "metainfo/" + kId + ".metainfo.xml"));
    EXPECT_TRUE(metainfo.contains(QString("<id>") + kId + "</id>"));
    EXPECT_TRUE(metainfo.contains(QString("<launchable type=\"desktop-id\">") + kId + ".desktop"));
    EXPECT_TRUE(metainfo.contains(QString("<release version=\"") + TOVALINE_VERSION + "\""))
        << "the newest release in the metainfo is the project's version";
    EXPECT_TRUE(metainfo.contains("<project_license>GPL-3.0-or-later</project_license>"));
}

TEST_F(InstallTest, TheManualPageRendersWithoutWarnings) {
    // man reads the compressed page as it is installed; groff's warnings go to stderr.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "80");
    env.insert("LC_ALL", "C.UTF-8");
    // -l renders the installed file itself, not a page looked up by name; MANWIDTH and LC_ALL fix
    // the layout and encoding so the output is the same on every machine.
    const Outcome page = run("man", {"--warnings", "-E", "UTF-8", "-l", manual()}, env);
    ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
    EXPECT_TRUE(page.err.isEmpty()) << page.err.toStdString();
    const QString shown = QString::fromUtf8(page.out);
    EXPECT_TRUE(shown.startsWith("TOVALINE(1)")) << shown.toStdString();
    // The version, where preferences and outputs are, and every option --help offers.
    for (const char *part : {"Tovaline " TOVALINE_VERSION, "~/.config/Tovaline/Tovaline.conf",
                             "Converted Files", ".vob"})
        EXPECT_TRUE(shown.contains(part)) << part;
    // DISPLAY and WAYLAND_DISPLAY are removed so --help must answer without a window system.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    const Outcome help = run(bin() + "/tovaline", {"--help"}, env);
    ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
    int options = 0;
    // Every word starting with "--" in the help text counts as an option; the comma is stripped so
    // "--help," is looked up as "--help".
    for (const QByteArray &line : help.out.split('\n')) {
        for (const QByteArray &word : line.simplified().split(' ')) {
            if (word.startsWith("--")) {
                ++options;
                const QString option = QString::fromUtf8(word).remove(',');
                EXPECT_TRUE(shown.contains(option)) << option.toStdString();
            }
        }
    }
    // At least two options must be found, so a help text the loop could not parse does not pass
    // with no checks at all.
    EXPECT_GE(options, 2) << help.out.toStdString();
}

TEST_F(InstallTest, VersionAndHelpAnswerWithoutADisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Any attempt to open a window would fail here.
    env.insert("QT_QPA_PLATFORM", "xcb");
    const Outcome version = run(bin() + "/tovaline", {"--version"}, env);
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    // The exact output, newline included, and an empty stderr below, so no warning is printed
    // along with the version.
    EXPECT_EQ(version.out, QByteArray("Tovaline ") + TOVALINE_VERSION + "\n");
    EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();

    const Outcome help = run(bin() + "/tovaline", {"--help"}, env);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: tovaline [options] [FILE...]\n"))
        << help.out.toStdString();
}

TEST_F(InstallTest, TheInstalledEncoderConvertsATinyClip) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // A one-second MPEG-1 clip made with the system's ffmpeg; empty when that failed.
    const QString in = testmedia::mpeg1Clip(work.filePath("clip.mpg"), 1.0);
    ASSERT_FALSE(in.isEmpty()) << "the system's ffmpeg made no clip";
    const QString out = work.filePath("clip@2026-12-12-10-00-00.mp4");
    // The window's list for the "iPod Video Commend Quality" preset.
    const QStringList args{"-i", in,    "-acodec", "aac",     "-ab",   "192", "-ac",
                           "2",  "-ar", "44100",   "-vcodec", "mpeg4", "-b",  "1500",
                           "-r", "25",  "-s",      "320*240", "-y",    out};
    // The installed encoder is run straight from libexec, so it must find what it needs from its
    // installed place.
    const Outcome converted =
        run(libexec() + "/ffmpeg", args, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(converted.exitCode, 0) << converted.out.toStdString() << converted.err.toStdString();

    // The probe checks the output's video and audio codecs and its width against the list above:
    // mpeg4, aac and 320.
    const QJsonObject probed = testmedia::probe(out);
    EXPECT_EQ(testmedia::stream(probed, "video").value("codec_name").toString(), "mpeg4");
    EXPECT_EQ(testmedia::stream(probed, "audio").value("codec_name").toString(), "aac");
    EXPECT_EQ(testmedia::stream(probed, "video").value("width").toInt(), 320);
}

} // namespace
