/*
 * Implements the WindowTest fixture. SetUp clears the preferences, points the fake encoder's log
 * through an environment variable, writes a shell script that records open-command launches, and
 * swaps every dialog for a handler that records into fixture fields and returns canned answers.
 * Tests steer these answers through openAnswer, folderAnswer and questionAnswer, then read the
 * logs back as lists of calls. waitFor polls a condition while pumping events, and the other waits
 * are built on it. TearDown destroys the window before it removes the handlers.
 */
#include "window_fixture.h"

#include "platform/Dialogs.h"
#include "platform/OpenCommand.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QToolButton>

#include <cstdlib>

namespace {
// Returns one list per call, each call ended by a line equal to separator. For example,
// "a\nb\n--end--\n" with separator "--end--" gives {{"a","b"}}. Lines after the last separator are
// dropped, and a file that cannot be opened gives an empty list.
QList<QStringList> readCalls(const QString &path, const QString &separator) {
    QList<QStringList> calls;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    QStringList current;
    QList<QByteArray> lines = f.readAll().split('\n');
    // Without this removal, an encoder log ending in "x\n\n" would split into x, a blank line and
    // a final blank, adding a second, empty call.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the newline that ends the file
    for (const QByteArray &raw : std::as_const(lines)) {
        const QString line = QString::fromUtf8(raw);
        if (line == separator) {
            calls << current;
            current.clear();
        } else {
            current << line;
        }
    }
    return calls;
}
} // namespace

void WindowTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // Every test starts from first-run defaults; tests that need stored values set them
    // afterwards.
    Preferences::standardUserDefaults().removeAllStoredValues();
    encoderLog = dir.path() + "/encoder.log";
    openLog = dir.path() + "/open.log";
    setenv("FAKE_ENCODER_LOG", encoderLog.toLocal8Bit().constData(), 1);

    // The script prints each argument on its own line, followed by "--end--", the separator
    // openCommandCalls splits on.
    const QString recorder = dir.path() + "/open-recorder";
    QFile script(recorder);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        // One write per launch: two launches at once must not interleave their lines.
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" --end-- >> '%1'\n").arg(openLog).toUtf8());
    script.close();
    // The owner-only execute bit lets opencmd launch the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    opencmd::setProgram(recorder);

    // Alerts are recorded instead of shown; onAlert lets a test react to one as it arrives.
    dialogs::setAlertHandler([this](const QString &title, const QString &message) {
        alerts.emplace_back(title, message);
        if (onAlert)
            onAlert();
    });
    dialogs::setOpenFilesHandler([this](const QString &title, const QStringList &extensions) {
        openDialogTitle = title;
        openDialogExtensions = extensions;
        return openAnswer;
    });
    dialogs::setChooseFolderHandler([this] { return folderAnswer; });
    dialogs::setQuestionHandler([this](const QString &question) {
        questions << question;
        return questionAnswer;
    });
}

void WindowTest::TearDown() {
    // The window is destroyed first, so anything it raises while being destroyed still reaches the
    // recording handlers.
    window.reset();
    dialogs::setAlertHandler({});
    dialogs::setOpenFilesHandler({});
    dialogs::setChooseFolderHandler({});
    dialogs::setQuestionHandler({});
    opencmd::setProgram({});
    unsetenv("FAKE_ENCODER_LOG");
}

oak_winctrl &WindowTest::makeWindow() {
    // Replacing window destroys the previous window; the fake encoder path keeps real encoders out
    // of tests.
    window = std::make_unique<oak_winctrl>();
    window->realExecPath = QStringLiteral(FAKE_ENCODER_PATH);
    window->resize(900, 600);
    return *window;
}

oak_winctrl &WindowTest::freshWindow() {
    if (window) {
        // Waits for the old window's QProcess children to go before replacing it; a timeout is
        // recorded as a failure, but the window is still replaced.
        EXPECT_TRUE(waitFor([&] { return window->findChildren<QProcess *>().isEmpty(); }));
    }
    return makeWindow();
}

void WindowTest::choosePreset(const QString &title) {
    const int index = window->button_setting->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    window->button_setting->setCurrentIndex(index);
    // QComboBox emits activated only for user choices, not for setCurrentIndex, so it is emitted
    // here to run the window's handling of a user's choice.
    emit window->button_setting->activated(index);
}

QStringList WindowTest::listFiles(const QList<std::pair<QString, QString>> &files) {
    QStringList paths;
    // Each file gets only a .convert script from the pairs; its probe is left to the fake
    // encoder's default.
    for (const auto &[name, script] : files)
        paths << mediaFile(name, QString(), script);
    addFiles(paths);
    EXPECT_TRUE(waitForProbes());
    EXPECT_EQ(window->mediaFiles.size(), paths.size());
    return paths;
}

QStringList WindowTest::popupItems(const QComboBox *popup) {
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i)
        titles << popup->itemText(i);
    return titles;
}

QString WindowTest::mediaFile(const QString &name, const QString &probe, const QString &convert) {
    QString path = dir.path() + '/' + name;
    // An empty file is enough: the fake encoder reads its behaviour from the sidecar .probe and
    // .convert scripts written beside it.
    QFile(path).open(QIODevice::WriteOnly);
    if (!probe.isEmpty()) {
        QFile f(path + ".probe");
        f.open(QIODevice::WriteOnly);
        f.write(probe.toUtf8());
    }
    if (!convert.isEmpty()) {
        QFile f(path + ".convert");
        f.open(QIODevice::WriteOnly);
        f.write(convert.toUtf8());
    }
    return path;
}

void WindowTest::addFiles(const QStringList &paths) {
    openAnswer = paths;
    // The open-files handler returns openAnswer, so addFile takes these paths as the user's
    // choice.
    window->addFile();
}

bool WindowTest::waitFor(const std::function<bool()> &condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so a condition that is already true returns
    // true even after expiry; each pass pumps events for up to 20 ms, then sleeps 2 ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool WindowTest::waitForRunEnd(int timeoutMs) {
    // A run counts as over only when the window no longer runs and no encoder process remains.
    return waitFor([this] { return !isRunning() && !encoder(*window); }, timeoutMs);
}

// The probe chain is over when no probe task is current and none is queued.
bool WindowTest::waitForProbes(int timeoutMs) {
    return waitFor([this] { return window->aTask == nullptr && window->aTaskArray.isEmpty(); },
                   timeoutMs);
}

QList<QStringList> WindowTest::encoderCalls() const {
    return readCalls(encoderLog, QString());
}

QList<QStringList> WindowTest::openCommandCalls() const {
    return readCalls(openLog, QStringLiteral("--end--"));
}

QStringList WindowTest::statuses() const {
    return column(QStringLiteral("status"));
}

QStringList WindowTest::column(const QString &key) const {
    QStringList values;
    for (const MediaFilePtr &file : window->mediaFiles)
        values << file->valueForKey(key);
    return values;
}

void WindowTest::encode() {
    window->button_encode->click();
}

void WindowTest::stop() {
    window->button_stop->click();
}

bool WindowTest::isRunning() const {
    return window->isRunning();
}

bool WindowTest::encoderRunning(const oak_winctrl &w) {
    // Checks for null first, since there is no encoder process between conversions.
    return encoder(w) && encoder(w)->state() == QProcess::Running;
}

QProcess *WindowTest::encoder(const oak_winctrl &w) {
    return w.ffmpeg();
}

QString WindowTest::outputPath(const oak_winctrl &w) {
    return w.file_save();
}

bool WindowTest::waitForOutput(const oak_winctrl &w) {
    return waitFor([&w] { return QFileInfo(outputPath(w)).size() > 0; });
}

QString WindowTest::status(int row) const {
    // value() gives a null pointer for a row out of range, so such a row reads as an empty string.
    return window->mediaFiles.value(row) ? window->mediaFiles[row]->status() : QString();
}

double WindowTest::barFraction() const {
    const double max = window->indicatorMaxValue();
    // Gives a fraction from 0 to 1, for example 2500 of a maximum of 10000 gives 0.25; a zero
    // maximum gives 0 instead of dividing by zero.
    return max > 0.0 ? window->indicatorDoubleValue() / max : 0.0;
}

ProgressState WindowTest::reading() const {
    // With no conversion under way, this gives a default ProgressState.
    return window->conversion ? window->conversion->progress() : ProgressState();
}
