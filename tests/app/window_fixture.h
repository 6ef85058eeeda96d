#pragma once

#include "app/oak_winctrl.h"

#include <QComboBox>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A main window under the offscreen platform with the scripted fake encoder in place of
// the real one, its dialogs answered by the test, and the open command recorded.
class WindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<oak_winctrl> window;

    // Alerts shown, as (title, message); onAlert runs while an alert is "open" (for
    // instance to spin a nested event loop, as a real modal alert does).
    std::vector<std::pair<QString, QString>> alerts;
    std::function<void()> onAlert;
    // What the open dialog and the folder chooser answer; the open dialog's request.
    QStringList openAnswer;
    QString openDialogTitle;
    QStringList openDialogExtensions;
    std::optional<QString> folderAnswer;
    // Questions asked ("A conversion is running. Stop it and close?") and the answer given:
    // true for "Stop and Close".
    QStringList questions;
    bool questionAnswer = true;

    void SetUp() override;
    void TearDown() override;

    // A new window (the preferences as they are stored now), using the fake encoder.
    oak_winctrl &makeWindow();

    // A new window once the children of the last one (probes that end by themselves) are gone.
    oak_winctrl &freshWindow();
    // As the user does it: picks the preset's item, and the popup sends its action.
    void choosePreset(const QString &title);
    // Lists files, each with its conversion script (empty: a short good conversion), and
    // waits for their probes; answers their paths.
    QStringList listFiles(const QList<std::pair<QString, QString>> &files);
    static QStringList popupItems(const QComboBox *popup);

    // A file to add: the fake encoder plays `probe` when probing it and `convert` when
    // converting it (empty: its plain good defaults).
    QString mediaFile(const QString &name, const QString &probe = QString(),
                      const QString &convert = QString());

    // Add through the open dialog.
    void addFiles(const QStringList &paths);
    // Processes events until the condition holds or the deadline passes.
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 15000);
    // Waits until the current run has ended.
    bool waitForRunEnd(int timeoutMs = 20000);
    // Waits until the probe chain has ended (every added path listed or refused).
    bool waitForProbes(int timeoutMs = 15000);

    // Every call of the fake encoder so far, its arguments each.
    QList<QStringList> encoderCalls() const;
    // Every launch of the open command so far, its arguments each.
    QList<QStringList> openCommandCalls() const;

    QStringList statuses() const;
    QStringList column(const QString &key) const;

    // The driver of a window's run: the tests start, stop and read conversions through it,
    // not through the window's fields, so that a change in how the window keeps its run
    // touches this fixture alone. Without a window named, `window`.
    void encode();
    void stop();
    // A run is on, between two of its files too.
    bool isRunning() const;
    // The current file's encoder child has started and not ended.
    static bool encoderRunning(const oak_winctrl &w);
    bool encoderRunning() const { return encoderRunning(*window); }
    // The current file's encoder child; none between files.
    static QProcess *encoder(const oak_winctrl &w);
    QProcess *encoder() const { return encoder(*window); }
    // Where the file being converted goes; empty between files.
    static QString outputPath(const oak_winctrl &w);
    QString outputPath() const { return outputPath(*window); }
    // Waits until the file being converted has written something.
    static bool waitForOutput(const oak_winctrl &w);
    bool waitForOutput() const { return waitForOutput(*window); }
    QString status(int row) const;
    // The bar's value over its maximum; 0 before any maximum.
    double barFraction() const;
    // How far the current file's text has been read; a reader's start between files.
    ProgressState reading() const;

    QString encoderLog;
    QString openLog;
};
