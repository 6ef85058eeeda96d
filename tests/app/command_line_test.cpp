// The command line: help and version without a window, files added at start-up.
#include "window_fixture.h"

#include "app/command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QToolButton>

namespace {

using Stage = CommandLine::Stage;

// Each test sets the application's name and version so that the help and version texts are known,
// and puts the old ones back afterwards, because QCoreApplication's name and version belong to the
// whole test process and later tests see them.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedVersion = QCoreApplication::applicationVersion();
        savedName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName("Tovaline");
        QCoreApplication::setApplicationVersion("0.1.0");
    }
    void TearDown() override {
        QCoreApplication::setApplicationName(savedName);
        QCoreApplication::setApplicationVersion(savedVersion);
    }
    QString savedVersion;
    QString savedName;
};

// Every case is tried at both stages, and each must end the program with status 0 and no files. A
// file after "-v" does not keep the version from ending the run, and "--help" still wins over the
// unknown "--bogus" before it.
TEST_F(CommandLineTest, HelpAndVersionEndTheProgramAtEitherStage) {
    const struct {
        QStringList arguments;
        const char *starts; // how the text on standard output begins
    } cases[] = {
        {{"/usr/bin/tovaline", "--version"}, "Tovaline 0.1.0\n"},
        {{"tovaline", "-v", "clip.mpg"}, "Tovaline 0.1.0\n"},
        // The window system's own options do not hide a request before they are taken out.
        {{"tovaline", "-platform", "offscreen", "--version"}, "Tovaline 0.1.0\n"},
        {{"/usr/bin/tovaline", "--help"}, "Usage: tovaline [options] [FILE...]\n"},
        {{"tovaline", "clip.mpg", "-h"}, "Usage: tovaline [options] [FILE...]\n"},
        {{"./tovaline", "--bogus", "--help"}, "Usage: tovaline [options] [FILE...]\n"},
    };
    for (const auto &c : cases) {
        for (const Stage stage : {Stage::BeforeWindowSystem, Stage::AfterWindowSystem}) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString());
            const CommandLine line(c.arguments, stage);
            EXPECT_EQ(line.exitStatus(), 0);
            EXPECT_TRUE(line.text().startsWith(c.starts)) << line.text().toStdString();
            EXPECT_TRUE(line.files().isEmpty());
        }
    }
    // Even before the window system starts, the help text names both of the program's own options.
    const QString help = CommandLine({"tovaline", "--help"}, Stage::BeforeWindowSystem).text();
    EXPECT_TRUE(help.contains("--version"));
    EXPECT_TRUE(help.contains("--help"));
    EXPECT_FALSE(help.contains("help-all")) << "Qt's options cannot be listed without a window";
}

// Before the window system has taken its own options, "--bogus" might still be one of them, so no
// exit status is given yet. Afterwards it is refused with status 1, and the message names it
// without its dashes.
TEST_F(CommandLineTest, UnknownOptionsAreRefusedOnceTheWindowSystemHasTakenItsOwn) {
    const QStringList arguments{"/usr/bin/tovaline", "--bogus", "clip.mpg"};
    const CommandLine early(arguments, Stage::BeforeWindowSystem);
    EXPECT_FALSE(early.exitStatus().has_value());

    const CommandLine late(arguments, Stage::AfterWindowSystem);
    EXPECT_EQ(late.exitStatus(), 1);
    EXPECT_EQ(late.text(), "tovaline: Unknown option 'bogus'.\n"
                           "Try 'tovaline --help' for more information.\n");
    EXPECT_TRUE(late.files().isEmpty());
}

// Traced: "b clip.vob" becomes here + "/b clip.vob", the empty argument is dropped, and "../c.ts"
// is cleaned to the parent folder. After "--", "-v.mpg" and "--help" are file names, not options.
// The program's own path is never a file.
TEST_F(CommandLineTest, FilesBecomeAbsolutePathsInTheirOrder) {
    const QString here = QDir::currentPath();
    const CommandLine line(
        {"tovaline", "b clip.vob", "/videos/a.mpg", "", "../c.ts", "--", "-v.mpg", "--help"},
        Stage::AfterWindowSystem);
    EXPECT_FALSE(line.exitStatus().has_value());
    EXPECT_EQ(line.files(), (QStringList{here + "/b clip.vob", "/videos/a.mpg",
                                         QDir::cleanPath(here + "/../c.ts"), here + "/-v.mpg",
                                         here + "/--help"}));
    // A line holding only the program name, or none at all, gives no files.
    EXPECT_TRUE(CommandLine({"tovaline"}, Stage::AfterWindowSystem).files().isEmpty());
    EXPECT_TRUE(CommandLine({}, Stage::AfterWindowSystem).files().isEmpty());
}

// Files named at start-up take the Add dialog's way: probed in turn, listed or refused.
TEST_F(WindowTest, FilesNamedAtStartUpAreProbedAndListedAsTheAddDialogsAre) {
    oak_winctrl &w = makeWindow();
    const QString a = mediaFile("a.mpg");
    const QString b = mediaFile("b.vob", "out FFmpeg version (x)\\n[mpeg @ 0x1] bad\\n\nexit 1\n");
    const QString c = mediaFile("c.MOV");
    const QString saved = QDir::currentPath();
    // Relative names are resolved against the current directory when the CommandLine is built. So
    // the directory is switched to the fixture's folder only for that step, and put back before
    // the window uses the paths.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const CommandLine line({"tovaline", "a.mpg", b, "./c.MOV"}, Stage::AfterWindowSystem);
    QDir::setCurrent(saved);

    w.addNamedPaths(line.files());
    // Clear is enabled at once, before any probe has ended.
    EXPECT_TRUE(w.button_clear->isEnabled());
    ASSERT_TRUE(waitForProbes());
    EXPECT_EQ(column("fullPath"), (QStringList{a, c}));
    EXPECT_EQ(statuses(), (QStringList{"Ready", "Ready"}));
    // The probe of b fails, so it gets the one refusal alert and is left out, while a and c stay
    // listed in their order. Each path is probed once, in the order given, with "-i" before it.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].second, "The " + b + "'s format not supported by the software!");
    EXPECT_EQ(encoderCalls(), (QList<QStringList>{{"-i", a}, {"-i", b}, {"-i", c}}));

    // An empty list starts no probe and leaves the listed files as they were.
    w.addPaths({});
    EXPECT_EQ(encoderCalls().size(), 3) << "no files: nothing probed";
    EXPECT_EQ(column("fullPath"), (QStringList{a, c}));
}

} // namespace
