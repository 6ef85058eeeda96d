// Closing a window or quitting while a file converts asks first; a quit signal does not.
#include "app/quit_signals.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <csignal>

namespace {

const QString Question = QStringLiteral("A conversion is running. Stop it and close?");

class CloseQuestionTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow().show();
    }
    void startLongRun() {
        listFiles({{"a.mpg", "touch\nsleep 20000\nexit 0\n"}, {"b.mpg", ""}});
        window->button_encode->click();
        ASSERT_TRUE(waitFor(
            [&] { return window->ffmpeg && window->ffmpeg->state() == QProcess::Running; }));
        // Something written, so that a stop keeps it.
        ASSERT_TRUE(waitFor([&] { return QFileInfo(window->file_save).size() > 0; }));
    }
};

TEST_F(CloseQuestionTest, StopAndCloseEndsTheRunAndTheWindow) {
    startLongRun();
    QSignalSpy closed(window.get(), &oak_winctrl::windowDidClose);
    questionAnswer = true;
    window->close();
    EXPECT_EQ(questions, QStringList{Question});
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(statuses(), (QStringList{"stopped", "Ready"}));
    EXPECT_EQ(questions.size(), 1); // the window's own second close asks nothing
}

TEST_F(CloseQuestionTest, CancelLeavesEverythingRunning) {
    startLongRun();
    QSignalSpy closed(window.get(), &oak_winctrl::windowDidClose);
    questionAnswer = false;
    // File > Quit asks the same question.
    QApplication::closeAllWindows();
    EXPECT_EQ(questions, QStringList{Question});
    QTest::qWait(200);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window->isRunning());
    ASSERT_TRUE(window->ffmpeg);
    EXPECT_EQ(window->ffmpeg->state(), QProcess::Running);
    EXPECT_EQ(statuses(), (QStringList{"converting", "Ready"}));
    window->button_stop->click();
    ASSERT_TRUE(waitForRunEnd());
}

TEST_F(CloseQuestionTest, QuitSignalAsksNothing) {
    startLongRun();
    QSignalSpy closed(window.get(), &oak_winctrl::windowDidClose);
    quitOnSignals(*qApp);
    std::raise(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(statuses(), (QStringList{"stopped", "Ready"}));
}

TEST_F(CloseQuestionTest, NothingToAskWhenIdle) {
    listFiles({{"a.mpg", ""}});
    QSignalSpy closed(window.get(), &oak_winctrl::windowDidClose);
    window->close();
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }));
    EXPECT_TRUE(questions.isEmpty());
}

} // namespace
