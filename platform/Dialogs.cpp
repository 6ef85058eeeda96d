/*
 * Runs the application's dialogs; each first checks for a set handler and, if there is one, asks
 * it instead of showing anything. Alerts and the about box open without blocking and delete
 * themselves on close. The open dialog, the folder chooser and the stop question run their own
 * loops and count themselves through ModalLoop while they do. The open dialog and the folder
 * chooser start in the folder remembered in the settings, and store the folder of each new choice.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace dialogs {
namespace {
// Each handler is a function-local static made on first use; left empty, the real dialog runs.
AlertHandler &alertHandler() {
    static AlertHandler h;
    return h;
}
OpenFilesHandler &openFilesHandler() {
    static OpenFilesHandler h;
    return h;
}
ChooseFolderHandler &chooseFolderHandler() {
    static ChooseFolderHandler h;
    return h;
}
QuestionHandler &questionHandler() {
    static QuestionHandler h;
    return h;
}
} // namespace

namespace {
// Count of nested dialog loops now running; ModalLoop raises and lowers it, so running() is true
// while any of them is on the stack.
int &modalLoops() {
    static int count = 0;
    return count;
}

// Opened, not run: the box lives on the heap as its window's child and goes when it closes
// or with its window.
QMessageBox *openBox(QMessageBox *box, const std::function<void()> &closed) {
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box itself is the connection's context, so closed runs when the box finishes and is
    // dropped with it if its window deletes it first.
    if (closed)
        QObject::connect(box, &QDialog::finished, box, [closed] { closed(); });
    box->open();
    return box;
}
} // namespace

ModalLoop::ModalLoop() {
    ++modalLoops();
}
ModalLoop::~ModalLoop() {
    --modalLoops();
}
bool ModalLoop::running() {
    return modalLoops() > 0;
}

void rejectOpenDialogs() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
}

void runAlertPanel(QWidget *parent, const QString &title, const QString &message,
                   const std::function<void()> &closed) {
    // A handler answers at once, so closed runs right after it, within this same call.
    if (alertHandler()) {
        alertHandler()(title, message);
        if (closed)
            closed();
        return;
    }
    auto *box =
        new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    openBox(box, closed);
}

bool askStopAndClose(QWidget *parent) {
    const QString question = QStringLiteral("A conversion is running. Stop it and close?");
    if (questionHandler())
        return questionHandler()(question);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tovaline"), question,
                    QMessageBox::NoButton, parent);
    QPushButton *stop = box.addButton(QStringLiteral("Stop and Close"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Enter or Escape alone never stops the
    // run.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // The loop is counted only while exec() runs, and is released when the function returns.
    const ModalLoop loop;
    box.exec();
    // Any outcome but the stop button counts as "Cancel".
    return box.clickedButton() == stop;
}

void showAbout(QWidget *parent, const QString &title, const QString &text) {
    if (alertHandler()) {
        alertHandler()(title, text);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    // The window icon, when one is set, replaces the box's icon at 64 pixels.
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull())
        box->setIconPixmap(icon.pixmap(64));
    openBox(box, {});
}

QString extensionFilter(const QStringList &extensions) {
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    // For the extensions "mpg" and "avi" this gives "Media Files (*.mpg *.avi)".
    return QStringLiteral("Media Files (%1)").arg(patterns.join(' '));
}

namespace {
QSettings settings() {
    return QSettings(QStringLiteral("Tovaline"), QStringLiteral("Tovaline"));
}
const QString LastFolderKey = QStringLiteral("dialogs/lastFolder");
} // namespace

QString startFolder() {
    const QString last = settings().value(LastFolderKey).toString();
    // A remembered folder that no longer exists, or is not a folder, falls back to home.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void rememberFolder(const QString &folder) {
    // Empty text is not stored, so a cancelled choice leaves the last folder in place.
    if (!folder.isEmpty())
        settings().setValue(LastFolderKey, folder);
}

QStringList openFiles(QWidget *parent, const QString &title, const QStringList &extensions) {
    QStringList files;
    if (openFilesHandler()) {
        files = openFilesHandler()(title, extensions);
    } else {
        // Qt's own dialog: it matches the filter in any letter case (CLIP.MPG as clip.mpg),
        // which the desktop's dialogs do not all do.
        QFileDialog dialog(parent, title, startFolder(), extensionFilter(extensions));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        const ModalLoop loop;
        if (dialog.exec() == QDialog::Accepted)
            files = dialog.selectedFiles();
    }
    // The folder of the first chosen file is remembered, whether the handler or the dialog gave
    // the list.
    if (!files.isEmpty())
        rememberFolder(QFileInfo(files.first()).absolutePath());
    return files;
}

std::optional<QString> chooseFolder(QWidget *parent) {
    std::optional<QString> folder;
    if (chooseFolderHandler()) {
        folder = chooseFolderHandler()();
    } else {
        const ModalLoop loop;
        // getExistingDirectory gives empty text on cancel, which becomes no value.
        if (const QString chosen =
                QFileDialog::getExistingDirectory(parent, QString(), startFolder());
            !chosen.isEmpty())
            folder = chosen;
    }
    if (folder)
        rememberFolder(*folder);
    return folder;
}

void setAlertHandler(AlertHandler handler) {
    alertHandler() = std::move(handler);
}
void setOpenFilesHandler(OpenFilesHandler handler) {
    openFilesHandler() = std::move(handler);
}
void setChooseFolderHandler(ChooseFolderHandler handler) {
    chooseFolderHandler() = std::move(handler);
}
void setQuestionHandler(QuestionHandler handler) {
    questionHandler() = std::move(handler);
}

} // namespace dialogs
