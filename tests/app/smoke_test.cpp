/*
 * Smoke tests built on the shared WindowTest fixture. They check the window's first state and one
 * add-and-convert through the fake encoder. They also start the real executable under a scratch
 * home folder and end it with SIGTERM, and check that closing a window twice reports the close
 * once.
 */
#include "window_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QToolButton>

namespace {

// A new window shows the iPod Video Commend Quality preset, and only Add is usable.
TEST_F(WindowTest, OpensWithTitleAndInitialButtons) {
    oak_winctrl &w = makeWindow();
    EXPECT_EQ(w.windowTitle(), "Tovaline");
    EXPECT_TRUE(w.button_add->isEnabled());
    EXPECT_FALSE(w.button_remove->isEnabled());
    EXPECT_FALSE(w.button_clear->isEnabled());
    EXPECT_FALSE(w.button_encode->isEnabled());
    EXPECT_FALSE(w.button_stop->isEnabled());
    EXPECT_EQ(w.button_setting->currentText(), "iPod Video Commend Quality");
}

TEST_F(WindowTest, AddsAndConvertsWithTheFakeEncoder) {
    oak_winctrl &w = makeWindow();
    const QString a = mediaFile("a.mpg");
    addFiles({a});
    ASSERT_TRUE(waitForProbes());
    ASSERT_EQ(w.mediaFiles.size(), 1);
    // No probe script is given, so the duration comes from what the fake encoder reports by
    // default.
    EXPECT_EQ(w.mediaFiles[0]->duration(), "00:00:02");
    w.runFFMPEG();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(statuses(), QStringList{"finished"});
}

// The real executable, as a person starts it: it builds its window (which makes the default
// output folder in the home folder), stays up, and a SIGTERM ends it with status 0, as
// File > Quit would.
TEST_F(WindowTest, ApplicationStartsAndQuitsCleanlyOnSigterm) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_CONFIG_HOME point into the scratch folder, so the default output folder and
    // settings land there; offscreen needs no display.
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.path() + "/.config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TOVALINE_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QString folder = dir.path() + "/Converted Files";
    // The wait also ends if the process exits, so a crash at start does not wait out the whole
    // timeout.
    EXPECT_TRUE(
        waitFor([&] { return QDir(folder).exists() || app.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(QDir(folder).exists());
    // Not finishing within a second shows that the application stays up on its own.
    EXPECT_FALSE(app.waitForFinished(1000)) << "the application ended by itself";

    // On Unix, QProcess::terminate sends SIGTERM.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace

namespace {

TEST_F(WindowTest, WindowSaysItClosedOnlyOnce) {
    oak_winctrl &w = makeWindow();
    w.show();
    int closes = 0;
    // Closing, showing again and closing again must still give one windowDidClose.
    QObject::connect(&w, &oak_winctrl::windowDidClose, [&] { ++closes; });
    w.close();
    w.show();
    w.close();
    EXPECT_EQ(closes, 1);
}

} // namespace
