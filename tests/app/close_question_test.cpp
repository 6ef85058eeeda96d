// Closing a window or quitting while a file converts asks first; a quit signal does not.
#include "app/quit_signals.h"
#include "window_fixture.h"

#include "platform/Dialogs.h"
#include "settings/SettingsModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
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
        encode();
        ASSERT_TRUE(waitFor([&] { return encoderRunning(); }));
        // Something written, so that a stop keeps it.
        ASSERT_TRUE(waitForOutput());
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
    ASSERT_TRUE(encoder());
    EXPECT_EQ(encoder()->state(), QProcess::Running);
    EXPECT_EQ(statuses(), (QStringList{"converting", "Ready"}));
    stop();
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

// A quit signal while a dialog is open: the alert about a refused file (its probe ending
// meanwhile), the close question, the custom size dialog. The window goes as its document
// lets it go, once closed; nothing is freed twice or used after it was freed.
TEST_F(CloseQuestionTest, QuitSignalWhileADialogIsOpenEndsCleanly) {
    enum class Open { RefusalAlert, CloseQuestion, SizeDialog };
    for (const Open open : {Open::RefusalAlert, Open::CloseQuestion, Open::SizeDialog}) {
        SCOPED_TRACE(static_cast<int>(open));
        dialogs::setAlertHandler({});
        dialogs::setQuestionHandler({});
        if (!window)
            makeWindow().show();
        QPointer<oak_winctrl> w(window.get());
        QObject::connect(w, &oak_winctrl::windowDidClose, w,
                         [this] { window.release()->deleteLater(); });
        quitOnSignals(*qApp);
        // Once a dialog shows, the session ends.
        QTimer logout;
        QObject::connect(&logout, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
                    logout.stop();
                    std::raise(SIGTERM);
                    return;
                }
            }
        });
        logout.start(20);
        switch (open) {
        case Open::RefusalAlert:
            addFiles({mediaFile("junk.mpg",
                                "out FFmpeg version x, Copyright (c)\\n  configuration: (x)\\n"
                                "[mpeg @ 0x9d0]Could not find codec parameters\\n\n"
                                "sleep 100\nexit 1\n")});
            break;
        case Open::CloseQuestion:
            startLongRun();
            w->close();
            break;
        case Open::SizeDialog:
            choosePreset(presets::CustomMP4);
            w->button_size->setCurrentIndex(w->button_size->findText("Custom Size"));
            w->getSize();
            break;
        }
        EXPECT_TRUE(waitFor([&] { return w.isNull(); }));
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
}

} // namespace
