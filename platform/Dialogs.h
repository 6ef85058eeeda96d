#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The modal dialogs the application runs: alerts, the open dialog and the folder chooser.
// Tests answer them through the handlers instead of a person.
namespace dialogs {

// A modal alert with a title, a message and the one button "Cancel". It runs no event loop
// of its own: it opens, modal to its window, and returns at once, so that nothing a nested
// loop could delete is touched after it. `closed` runs once the user has dismissed it (not
// if its window goes first).
void runAlertPanel(QWidget *parent, const QString &title, const QString &message,
                   const std::function<void()> &closed = {});

// The open dialog: several files at once, restricted to the extensions (without dot, any
// letter case). Empty when cancelled.
QStringList openFiles(QWidget *parent, const QString &title, const QStringList &extensions);

// The folder chooser; empty when cancelled.
std::optional<QString> chooseFolder(QWidget *parent);

// Asks "A conversion is running. Stop it and close?"; true for "Stop and Close", false for
// "Cancel".
bool askStopAndClose(QWidget *parent);

// "About" box with a title and a text; tests see it as an alert. Opens like an alert.
void showAbout(QWidget *parent, const QString &title, const QString &text);

// Dialogs that run an event loop of their own (the file dialogs, the close question, the
// custom size dialog) count themselves here while they are open: a window must not go while
// one of them runs above it on the stack.
class ModalLoop {
public:
    ModalLoop();
    ~ModalLoop();
    ModalLoop(const ModalLoop &) = delete;
    ModalLoop &operator=(const ModalLoop &) = delete;
    static bool running();
};
// Closes (rejects) every dialog that is open, of any window.
void rejectOpenDialogs();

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
