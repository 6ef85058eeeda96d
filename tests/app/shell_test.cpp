// The application shell: output folder, the open command, Help, the document, screen reader
// names, button images, closing a busy window and File > New.
#include "child_processes.h"
#include "window_fixture.h"

#include "app/MyDocument.h"
#include "app/oak_menuctrl.h"
#include "filelist/FileTableModel.h"
#include "platform/Preferences.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

class ShellTest : public WindowTest {
protected:
    // Reads the "path" key of the shared preferences, where a chosen output folder must be stored.
    static QString storedPath() {
        return Preferences::standardUserDefaults().objectForKey("path").toString();
    }
    // The fixture's folder-chooser handler answers with folderAnswer, so set folderAnswer before
    // calling this; std::nullopt plays a cancelled chooser.
    static void chooseFolder(oak_winctrl &w) { w.findChild<QPushButton *>("button_save")->click(); }
    // Waits until a window's probe chain has ended.
    static bool probesEnded(const oak_winctrl &w) {
        // Unlike waitForProbes, this takes any window, so it also works for a window that is not
        // the fixture's own window member.
        return waitFor([&] { return w.aTask == nullptr && w.aTaskArray.isEmpty(); });
    }
    // A conversion that goes on until it is told to end, and then exits with status 255
    // as the encoder does.
    QString endlessConversion(const QString &name) {
        // The probe argument is empty, so only a .convert script is written beside the file; its
        // output line imitates the encoder's input banner with a ten-second duration.
        return mediaFile(name, QString(),
                         "onterm 255\nout Input #0, mpeg, from 'x':\\n  Duration: 00:00:10.00, "
                         "start: 0\\n  Stream #0:0: Video: mpeg1video\\n\ntouch\nhang\n");
    }
};

// Each chosen folder must end in exactly one slash: "/" stays "/" rather than becoming "//". The
// cases run on one window, so each pass also checks that the previous folder is replaced.
TEST_F(ShellTest, ChosenFolderIsShownAndStoredWithOneFinalSlash) {
    oak_winctrl &w = makeWindow();
    const std::pair<QString, QString> cases[] = {
        {"/", "/"}, {"/tmp/x y", "/tmp/x y/"}, {"/home/me/Movies", "/home/me/Movies/"}};
    for (const auto &[chosen, folder] : cases) {
        folderAnswer = chosen;
        chooseFolder(w);
        EXPECT_EQ(w.text_save->text(), folder);
        EXPECT_EQ(storedPath(), folder);
    }
}

// After a cancel, Encode's state follows the window's state: no file gives disabled, a file and no
// run gives enabled, a run gives disabled. Each step first forces the opposite state, so a cancel
// that left the button untouched fails.
TEST_F(ShellTest, CancelledChooserKeepsTheFolderAndSetsEncodeAnew) {
    oak_winctrl &w = makeWindow();
    folderAnswer = "/tmp/x y";
    chooseFolder(w);
    folderAnswer = std::nullopt;

    // Encode starts each time in the wrong state; the cancelled chooser puts it right.
    w.button_encode->setEnabled(true);
    chooseFolder(w);
    EXPECT_FALSE(w.button_encode->isEnabled()) << "no file listed";

    addFiles({mediaFile("a.mpg")});
    ASSERT_TRUE(waitForProbes());
    w.button_encode->setEnabled(false);
    chooseFolder(w);
    EXPECT_TRUE(w.button_encode->isEnabled()) << "a file listed, no run";

    // A run starts here; waitForRunEnd at the end lets it finish before the fixture tears the
    // window down.
    w.runFFMPEG();
    w.button_encode->setEnabled(true);
    chooseFolder(w);
    EXPECT_FALSE(w.button_encode->isEnabled()) << "during a run";

    EXPECT_EQ(w.text_save->text(), "/tmp/x y/");
    EXPECT_EQ(storedPath(), "/tmp/x y/");
    ASSERT_TRUE(waitForRunEnd());
}

TEST_F(ShellTest, ShowFolderLaunchesTheOpenCommandOncePerPressWithTheFolderAsOneArgument) {
    oak_winctrl &w = makeWindow();
    // Blanks, a quote and a dollar sign reach the open command as they are.
    folderAnswer = "/tmp/it's a $HOME dir";
    chooseFolder(w);
    QPushButton *show = w.findChild<QPushButton *>("button_open");
    show->click();
    show->click();
    // Launches run as separate processes, so wait for two; the exact comparison then fails on any
    // third launch already logged.
    ASSERT_TRUE(waitFor([&] { return openCommandCalls().size() >= 2; }));
    // The recorder logs each argument on its own line, so a folder split at its blanks would show
    // up as several entries instead of this one.
    const QStringList one{"/tmp/it's a $HOME dir/"};
    EXPECT_EQ(openCommandCalls(), (QList<QStringList>{one, one}));
    EXPECT_TRUE(alerts.empty());
}

// Both routes, the menu controller's gotoHelp and the window's action_help, must each launch the
// open command once with helpAddress as the only argument.
TEST_F(ShellTest, HelpOpensTheShippedUserGuideOncePerChoice) {
    oak_winctrl &w = makeWindow();
    oak_menuctrl::shared().gotoHelp();
    ASSERT_TRUE(waitFor([&] { return openCommandCalls().size() >= 1; }));
    w.findChild<QAction *>("action_help")->trigger();
    ASSERT_TRUE(waitFor([&] { return openCommandCalls().size() >= 2; }));

    const QString address = oak_menuctrl::helpAddress();
    EXPECT_EQ(openCommandCalls(), (QList<QStringList>{{address}, {address}}));
    // The address must be a file URL pointing into the application's own folder, not a web
    // address.
    const QUrl url(address);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(),
              QCoreApplication::applicationDirPath() + "/resources/help/index.html");
}

// dataOfType must return empty data and fill the error with domain NSOSStatusErrorDomain and code
// -4, and it must also accept a null error pointer. readFromData reports success for any data.
TEST_F(ShellTest, DocumentCannotBeSavedAndSaveTellsTheUserWhy) {
    MyDocument document;
    DocumentError error;
    EXPECT_TRUE(document.dataOfType("Tovaline document", &error).isEmpty());
    EXPECT_EQ(error.domain, "NSOSStatusErrorDomain");
    EXPECT_EQ(error.code, -4);
    EXPECT_TRUE(document.dataOfType("Tovaline document", nullptr).isEmpty());
    EXPECT_TRUE(document.readFromData("anything", "Tovaline document", &error));

    document.makeWindowControllers();
    // Saving through the window must raise exactly one alert naming that domain and code, and must
    // leave the file list untouched.
    document.mainwinctrl->findChild<QAction *>("action_save")->trigger();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].second.contains("NSOSStatusErrorDomain"))
        << alerts[0].second.toStdString();
    EXPECT_TRUE(alerts[0].second.contains("-4")) << alerts[0].second.toStdString();
    EXPECT_TRUE(document.mainwinctrl->mediaFiles.isEmpty());
}

// What a screen reader reads for each control.
TEST_F(ShellTest, EveryControlHasAnAccessibleNameAndStatusesReadAsText) {
    oak_winctrl &w = makeWindow();
    // Gives "(none)" when a widget has no accessible interface, so a missing interface shows up as
    // a mismatch instead of a null dereference.
    const auto name = [](QWidget *widget) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name) : QString("(none)");
    };
    const std::pair<QWidget *, QString> named[] = {
        {w.button_add, "Add"},
        {w.button_remove, "Remove"},
        {w.button_clear, "Clear"},
        {w.button_encode, "Encode"},
        {w.button_stop, "Stop"},
        {w.button_setting, "Preset"},
        {w.button_channel, "Channels"},
        {w.button_fps, "Frame rate"},
        {w.button_size, "Frame size"},
        {w.slider_abitrate, "Audio bitrate"},
        {w.slider_asrate, "Sample rate"},
        {w.slider_vbitrate, "Video bitrate"},
        {w.text_save, "Output folder"},
        {w.findChild<QPushButton *>("button_save"), "Choose output folder"},
        {w.findChild<QPushButton *>("button_open"), "Show output folder"},
    };
    for (const auto &[widget, expected] : named) {
        // findChild returns null for a renamed button; the assertion stops there instead of
        // dereferencing it.
        ASSERT_NE(widget, nullptr) << expected.toStdString();
        EXPECT_EQ(widget->accessibleName(), expected);
    }
    // The buttons' images carry no text: their name is all a screen reader has. (On Linux a
    // popup reports its value as its name and is labelled through its label, the buddy.)
    for (QToolButton *button :
         {w.button_add, w.button_remove, w.button_clear, w.button_encode, w.button_stop}) {
        // The buttons show images only, so their text must stay empty and the accessible interface
        // must report the accessible name.
        EXPECT_TRUE(button->text().isEmpty()) << button->objectName().toStdString();
        EXPECT_EQ(name(button), button->accessibleName());
    }
    // The table, the bar and the value fields beside the sliders: named, whatever the name.
    const QList<QWidget *> others{w.tableView, w.indicator, w.text_abitrate, w.text_asrate,
                                  w.text_vbitrate};
    for (QWidget *widget : others) {
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        EXPECT_EQ(name(widget), widget->accessibleName());
    }

    addFiles({mediaFile("a.mpg")});
    ASSERT_TRUE(waitForProbes());
    // The status column is found by its key in FileTableModel::columnKeys, so reordering the
    // columns does not break the test.
    const int statusColumn = static_cast<int>(FileTableModel::columnKeys.indexOf("status"));
    const QModelIndex status = w.tableModel->index(0, statusColumn);
    // The status must read the same, "Ready", through the accessible text role, the display role
    // and the table's accessible cell.
    EXPECT_EQ(status.data(Qt::AccessibleTextRole).toString(), "Ready");
    EXPECT_EQ(status.data(Qt::DisplayRole).toString(), "Ready");
    EXPECT_EQ(w.tableModel->headerData(statusColumn, Qt::Horizontal).toString(), "Status");
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(w.tableView);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    QAccessibleInterface *cell = table->tableInterface()->cellAt(0, statusColumn);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "Ready");
}

TEST_F(ShellTest, ButtonsShowTheirAlternateImageWhileHeldDown) {
    oak_winctrl &w = makeWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto image = [](const QIcon &icon) {
        return icon.pixmap(48, 48).toImage();
    };
    const std::pair<QToolButton *, QString> buttons[] = {{w.button_add, "add"},
                                                         {w.button_remove, "remove"},
                                                         {w.button_clear, "clear"},
                                                         {w.button_encode, "encode"},
                                                         {w.button_stop, "stop"}};
    for (const auto &[button, name] : buttons) {
        SCOPED_TRACE(name.toStdString());
        // Pressing an empty window's buttons does nothing harmful.
        button->setEnabled(true);
        // The resource images <name>_1 and <name>_2 are the up and held-down images; both are
        // rendered at 48x48 and compared as pixels.
        const QImage normal = image(QIcon(":/images/" + name + "_1"));
        const QImage alternate = image(QIcon(":/images/" + name + "_2"));
        ASSERT_FALSE(normal.isNull());
        ASSERT_NE(normal, alternate);
        EXPECT_EQ(image(button->icon()), normal);
        // The cache key shows that pressing replaces the icon itself, beyond matching pixels.
        const qint64 upKey = button->icon().cacheKey();
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_EQ(image(button->icon()), alternate);
        EXPECT_NE(button->icon().cacheKey(), upKey);
        QTest::mouseRelease(button, Qt::LeftButton);
        EXPECT_EQ(image(button->icon()), normal);
    }
    // Pressing the buttons of an empty window must raise no alert and launch no encoder.
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(encoderCalls().isEmpty());
}

TEST_F(ShellTest, ClosingWhileConvertingAndProbingEndsTheChildrenFirst) {
    oak_winctrl &w = makeWindow();
    w.show();
    const QString video = endlessConversion("v.mpg");
    addFiles({video, mediaFile("w.mpg")});
    ASSERT_TRUE(waitForProbes());
    w.runFFMPEG();
    ASSERT_TRUE(waitForOutput(w));
    const QString output = outputPath(w);
    // p.mpg's probe script hangs, so a probe is in flight when the window closes, and q.mpg waits
    // behind it.
    addFiles({mediaFile("p.mpg", "out Input #0 (x)\\n\nhang\n"), mediaFile("q.mpg")});

    QSignalSpy closed(&w, &oak_winctrl::windowDidClose);
    // Closing twice must still give a single windowDidClose, and the window hides at once although
    // its children end later.
    w.close();
    w.close();
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(waitFor([&] { return closed.count() > 0; }));
    EXPECT_TRUE(childProcesses().isEmpty());
    EXPECT_EQ(closed.count(), 1);

    // Ended as Stop ends it: the file is "stopped", its partial output stays, nothing
    // further is converted or probed.
    EXPECT_EQ(statuses(), (QStringList{"stopped", "Ready"}));
    // The partial output of the stopped conversion must be kept.
    EXPECT_TRUE(QFile::exists(output));
    EXPECT_FALSE(w.isRunning());
    // A call of two entries is a probe ("-i" and the path), so w.mpg may appear there but never in
    // a longer conversion call; q.mpg must not appear at all.
    for (const QStringList &call : encoderCalls()) {
        EXPECT_FALSE(call.contains(dir.path() + "/w.mpg") && call.size() > 2);
        EXPECT_FALSE(call.contains(dir.path() + "/q.mpg"));
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ShellTest, ClosingWhileProbingEndsTheProbeAndProbesNothingMore) {
    oak_winctrl &w = makeWindow();
    w.show();
    const QString hanging = mediaFile("p.mpg", "out Input #0 (x)\\n\nhang\n");
    addFiles({hanging, mediaFile("q.mpg")});
    // One logged call means p.mpg's hanging probe is the only child started so far.
    ASSERT_TRUE(waitFor([&] { return encoderCalls().size() == 1; }));

    QSignalSpy closed(&w, &oak_winctrl::windowDidClose);
    w.close();
    ASSERT_TRUE(waitFor([&] { return closed.count() > 0; }));
    EXPECT_TRUE(childProcesses().isEmpty());
    EXPECT_EQ(closed.count(), 1);
    // Only that probe was ever launched: q.mpg was never probed, and the list ends empty.
    EXPECT_EQ(encoderCalls(), (QList<QStringList>{{"-i", hanging}}));
    EXPECT_TRUE(w.mediaFiles.isEmpty());
    EXPECT_TRUE(alerts.empty());
}

// The second window is built directly instead of through makeWindow, so it gets the fake encoder
// path copied by hand. The spies are made with new and freed at the end.
TEST_F(ShellTest, QuitClosesEveryWindowEachEndingItsChildrenFirst) {
    oak_winctrl &first = makeWindow();
    oak_winctrl second;
    second.realExecPath = first.realExecPath;
    QList<QSignalSpy *> spies;
    for (oak_winctrl *w : {&first, &second}) {
        w->show();
        // addFiles only feeds the fixture's window, so the answer is set here and each window
        // calls its own addFile.
        openAnswer = {endlessConversion(w == &first ? "a.mpg" : "b.mpg")};
        w->addFile();
        ASSERT_TRUE(probesEnded(*w));
        w->runFFMPEG();
        ASSERT_TRUE(waitForOutput(*w));
        spies << new QSignalSpy(w, &oak_winctrl::windowDidClose);
    }
    // Whichever window Qt asks first defers its close while its encoder ends.
    first.findChild<QAction *>("action_quit")->trigger();
    // Both windows must report the close, with no child process left and both files stopped.
    ASSERT_TRUE(waitFor([&] { return spies[0]->count() > 0 && spies[1]->count() > 0; }));
    EXPECT_TRUE(childProcesses().isEmpty());
    EXPECT_EQ(first.mediaFiles[0]->status(), "stopped");
    EXPECT_EQ(second.mediaFiles[0]->status(), "stopped");
    qDeleteAll(spies);
}

TEST_F(ShellTest, NewMakesASecondIndependentWindowSharingThePreferences) {
    oak_winctrl &first = makeWindow();
    first.show();
    const QString folder = dir.path() + "/x y";
    ASSERT_TRUE(QDir().mkpath(folder));
    folderAnswer = folder;
    chooseFolder(first);
    // Index 6 is the MP3 preset that the new window is expected to show; getScheduleSettings runs
    // before the new window is made.
    first.button_setting->setCurrentIndex(6);
    first.getScheduleSettings();

    first.findChild<QAction *>("action_new")->trigger();
    QPointer<oak_winctrl> second;
    // The new window is any top-level oak_winctrl other than first. QPointer turns null when it is
    // deleted, which the end of the test relies on.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<oak_winctrl *>(widget); candidate && candidate != &first)
            second = candidate;
    }
    ASSERT_FALSE(second.isNull());
    // The new window gets the fake encoder path so that its run does not start a real encoder.
    second->realExecPath = first.realExecPath;
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->windowTitle(), "Tovaline");
    EXPECT_EQ(second->text_save->text(), folder + "/");
    EXPECT_EQ(second->button_setting->currentText(), "MP3 - MPEG Layer - 3 Audio(*.mp3)");

    // addFiles lists into the fixture's window, which is first, so first holds only one.mpg while
    // second lists two.mpg and three.mpg through its own addFile.
    addFiles({mediaFile("one.mpg")});
    ASSERT_TRUE(waitForProbes());
    openAnswer = {mediaFile("two.mpg"), mediaFile("three.mpg")};
    second->addFile();
    ASSERT_TRUE(probesEnded(*second));
    EXPECT_EQ(column("fileName"), QStringList{"one.mpg"});
    ASSERT_EQ(second->mediaFiles.size(), 2);

    second->runFFMPEG();
    EXPECT_TRUE(second->isRunning());
    // A run in one window must leave the other idle, with its Encode button still usable.
    EXPECT_FALSE(first.isRunning());
    EXPECT_TRUE(first.button_encode->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !second->isRunning(); }));
    EXPECT_EQ(second->mediaFiles[1]->status(), "finished");
    EXPECT_EQ(statuses(), QStringList{"Ready"});

    // Closed, the second window goes with its document; the first stays.
    QSignalSpy closed(second.data(), &oak_winctrl::windowDidClose);
    second->close();
    // windowDidClose is emitted synchronously within close().
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(waitFor([&] {
        // Deferred deletions are flushed explicitly instead of relying on the wait loop's
        // processEvents to run them, so the QPointer can turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return second.isNull();
    }));
    EXPECT_TRUE(first.isVisible());
}

} // namespace
