#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The modal dialogs the application runs: alerts, the open dialog and the folder chooser.
// Tests answer them through the handlers instead of a person.
namespace dialogs {

// A modal alert with a title, a message and the one button "Cancel".
void runAlertPanel(QWidget *parent, const QString &title, const QString &message);

// The open dialog: several files at once, restricted to the extensions (without dot, any
// letter case). Empty when cancelled.
QStringList openFiles(QWidget *parent, const QString &title, const QStringList &extensions);

// The folder chooser; empty when cancelled.
std::optional<QString> chooseFolder(QWidget *parent);

// Asks "A conversion is running. Stop it and close?"; true for "Stop and Close", false for
// "Cancel".
bool askStopAndClose(QWidget *parent);

// "About" box with a title and a text; tests see it as an alert.
void showAbout(QWidget *parent, const QString &title, const QString &text);

// Name filter of the open dialog for the extensions: "Media Files (*.mpg *.mpeg ...)". The
// dialog matches it in any letter case.
QString extensionFilter(const QStringList &extensions);

// Where the open dialog and the folder chooser start: the folder last used, else home.
QString startFolder();
void rememberFolder(const QString &folder);

using AlertHandler = std::function<void(const QString &title, const QString &message)>;
using OpenFilesHandler =
    std::function<QStringList(const QString &title, const QStringList &extensions)>;
using ChooseFolderHandler = std::function<std::optional<QString>()>;
using QuestionHandler = std::function<bool(const QString &question)>;

// Empty handlers restore the real dialogs.
void setAlertHandler(AlertHandler handler);
void setOpenFilesHandler(OpenFilesHandler handler);
void setChooseFolderHandler(ChooseFolderHandler handler);
void setQuestionHandler(QuestionHandler handler);

} // namespace dialogs
