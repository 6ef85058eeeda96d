#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace dialogs {
namespace {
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

void runAlertPanel(QWidget *parent, const QString &title, const QString &message) {
    if (alertHandler()) {
        alertHandler()(title, message);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.exec();
}

bool askStopAndClose(QWidget *parent) {
    const QString question = QStringLiteral("A conversion is running. Stop it and close?");
    if (questionHandler())
        return questionHandler()(question);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tovaline"), question,
                    QMessageBox::NoButton, parent);
    QPushButton *stop = box.addButton(QStringLiteral("Stop and Close"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == stop;
}

QString extensionFilter(const QStringList &extensions) {
    QStringList patterns;
    for (const QString &ext : extensions) {
        // The dialog matches patterns by letter case; offer CLIP.MPG as well as clip.mpg.
        QString pattern = QStringLiteral("*.");
        for (const QChar c : ext) {
            if (c.isLetter())
                pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
            else
                pattern += c;
        }
        patterns << pattern;
    }
    return QStringLiteral("Media Files (%1)").arg(patterns.join(' '));
}

QStringList openFiles(QWidget *parent, const QString &title, const QStringList &extensions) {
    if (openFilesHandler())
        return openFilesHandler()(title, extensions);
    return QFileDialog::getOpenFileNames(parent, title, QString(), extensionFilter(extensions));
}

std::optional<QString> chooseFolder(QWidget *parent) {
    if (chooseFolderHandler())
        return chooseFolderHandler()();
    const QString folder = QFileDialog::getExistingDirectory(parent);
    if (folder.isEmpty())
        return std::nullopt;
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
