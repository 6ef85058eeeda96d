// The desktop notification at the end of a run, through a fake notification service on a
// private session bus (the test runs under dbus-run-session).
#include "window_fixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QTest>
#include <QToolButton>

#include "app/BatchStatusLine.h"
#include "app/FileRowActions.h"
#include "platform/OpenCommand.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QUrl>

namespace {

// Records every Notify call it is sent.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Only these three arguments of each Notify call are kept; the others are ignored.
    QList<QStringList> calls; // app name, summary, body

public slots:
    uint Notify(const QString &app, uint, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int) {
        calls << QStringList{app, summary, body};
        // The returned id is the call count, so the ids are 1, 2, … and never zero.
        return static_cast<uint>(calls.size());
    }
    // serviceCaughtUp uses this as a ping to the service.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

// Records every ShowItems call it is sent.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> calls;

public slots:
    // Each call stores its list of URIs. The other argument is ignored.
    void ShowItems(const QStringList &uris, const QString &) { calls << uris; }
};

// A file manager that takes every ShowItems call and never answers.
class SilentFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    int calls = 0;

public slots:
    void ShowItems(const QStringList &, const QString &) {
        // With a delayed reply and none ever sent, the caller's call stays pending until it times
        // out. The counter still records that the call arrived.
        setDelayedReply(true);
        ++calls;
    }
};

class NotifyTest : public WindowTest {
protected:
    // The fake runs on its own named connection to the session bus, apart from
    // QDBusConnection::sessionBus(), so calls to it pass through the bus.
    QDBusConnection service =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-service"));
    FakeNotifications fake;

    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(service.isConnected()) << "needs a session bus: run under dbus-run-session";
        // The object is registered before the name is claimed, and the window is made last, so the
        // service is already on the bus when the window starts.
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        makeWindow();
    }
    void TearDown() override {
        // The fixture is torn down first, and only then are the name, the object and the named
        // connection released.
        WindowTest::TearDown();
        service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-service"));
    }

    // A call sent after whatever the window sent: once it is answered, the service has seen
    // everything before it.
    bool serviceCaughtUp() {
        QDBusMessage ping = QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "GetCapabilities");
        // The ping is asynchronous and waited for through waitFor, so the event loop keeps running
        // while the fake answers. An error reply or a timeout gives false.
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping));
        return waitFor([&] { return watcher.isFinished(); }) && !watcher.isError();
    }

    void runTwoFilesOneFailing() {
        // a.mpg uses the default script and b.mpg fails with exit 1, so the totals are one
        // converted and one failed.
        listFiles({{"a.mpg", ""}, {"b.mpg", "out Conversion failed!\\n\nexit 1\n"}});
        encode();
        ASSERT_TRUE(waitForRunEnd());
    }
};

TEST_F(NotifyTest, RunEndedInTheBackgroundIsNotified) {
    // The window is never shown here, so it cannot be active when the run ends.
    ASSERT_FALSE(window->isActiveWindow());
    runTwoFilesOneFailing();
    ASSERT_TRUE(waitFor([&] { return !fake.calls.isEmpty(); }));
    // After the first call arrives, the ping makes sure that no second notification follows.
    ASSERT_TRUE(serviceCaughtUp());
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0][0], "Tovaline");
    EXPECT_EQ(fake.calls[0][1], "Conversion finished");
    EXPECT_TRUE(fake.calls[0][2].startsWith("1 converted, 1 failed, 0 stopped · "))
        << fake.calls[0][2].toStdString();
    // The body must match the batch status line word for word.
    EXPECT_EQ(fake.calls[0][2], window->batchStatus->text());
}

TEST_F(NotifyTest, NothingWhileTheWindowIsActive) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    runTwoFilesOneFailing();
    // The ping gives any notification time to arrive before the list is found empty.
    ASSERT_TRUE(serviceCaughtUp());
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(NotifyTest, NoServiceNoHarm) {
    // The name is gone but the object is still registered. The run must finish, report its totals
    // and enable Encode again.
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    runTwoFilesOneFailing();
    EXPECT_TRUE(window->batchStatus->text().startsWith("1 converted, 1 failed, 0 stopped"));
    EXPECT_TRUE(window->button_encode->isEnabled());
}

TEST_F(NotifyTest, ShowInFolderSelectsTheOutputOrOpensItsFolder) {
    const QString out = dir.path() + "/out";
    QDir().mkpath(out);
    // The output folder is stored with a trailing slash before a second window is made, so that
    // window picks it up.
    Preferences::standardUserDefaults().setObject(out + "/", prefkeys::Path);
    makeWindow();
    listFiles({{"a.mpg", ""}});
    encode();
    ASSERT_TRUE(waitForRunEnd());
    const QString output = window->mediaFiles[0]->outputPath();
    ASSERT_TRUE(output.startsWith(out + "/a@")) << output.toStdString();

    // No file manager on the bus: the folder through the open command.
    std::unique_ptr<QMenu> menu(fileRowMenu(window.get(), 0, nullptr));
    // The second action of row 0's menu must be the show-in-folder item.
    QAction *show = menu->actions().at(1);
    ASSERT_EQ(show->text(), "Show in Folder");
    show->trigger();
    // No file-manager name is on the bus, so the folder goes to the open command.
    ASSERT_TRUE(waitFor([&] { return !openCommandCalls().isEmpty(); }));
    EXPECT_EQ(openCommandCalls(), QList<QStringList>{{out}});

    // One that answers: the file itself is shown, selected.
    FakeFileManager manager;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    show->trigger();
    ASSERT_TRUE(waitFor([&] { return !manager.calls.isEmpty(); }));
    EXPECT_EQ(manager.calls[0], QStringList{QUrl::fromLocalFile(output).toString()});
    // The 100 ms wait lets any fallback show up. The count staying at one shows that an answered
    // ShowItems does not also run the open command.
    QTest::qWait(100);
    EXPECT_EQ(openCommandCalls().size(), 1);
    service.unregisterService("org.freedesktop.FileManager1");
    service.unregisterObject("/org/freedesktop/FileManager1");

    // One that never answers: the folder opens all the same, without waiting for the bus.
    SilentFileManager silent;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &silent,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    show->trigger();
    // The wait allows up to ten seconds. The silent manager got exactly one call, yet the open
    // command still ran, a second time, with the folder.
    ASSERT_TRUE(waitFor([&] { return openCommandCalls().size() == 2; }, 10000));
    EXPECT_EQ(silent.calls, 1);
    EXPECT_EQ(openCommandCalls().last(), QStringList{out});
    service.unregisterService("org.freedesktop.FileManager1");
    service.unregisterObject("/org/freedesktop/FileManager1");
    EXPECT_TRUE(alerts.empty());

    // No open command, or one that fails: the user is told.
    const QString failing = dir.path() + "/failing-open";
    QFile script(failing);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 3\n");
    script.close();
    // The script only exits with status 3, and only its owner can read and run it.
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // A missing program and a failing program must each raise the same alert naming the folder.
    // alerts is cleared first so each case is judged alone.
    for (const QString &command : {dir.path() + "/no-such-open-command", failing}) {
        SCOPED_TRACE(command.toStdString());
        alerts.clear();
        opencmd::setProgram(command);
        show->trigger();
        ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
        EXPECT_EQ(alerts[0].first, "Sorry!");
        EXPECT_EQ(alerts[0].second, "The folder " + out + " could not be shown.");
    }
}

} // namespace

#include "notify_test.moc"
