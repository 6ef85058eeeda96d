// The file list: Add (through the duration probe), Remove, Clear and the button rules.
#include "app/oak_winctrl.h"
#include "filelist/FileTableModel.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <vector>

// Starts the probe chain on the first chosen path only. _taskOrder is then left one past the path
// being probed, and addAFile reads that path back at _taskOrder - 1.
void oak_winctrl::addFile() {
    const QStringList paths =
        dialogs::openFiles(this, QStringLiteral("Please select Media Files"), typeArray);
    if (paths.isEmpty())
        return;
    // A chain still probing an earlier Add is abandoned: its late text is not read.
    releaseProbe();
    aTaskArray = paths;
    _taskNumber = static_cast<int>(aTaskArray.size());
    _taskOrder = 0;
    startTask(aTaskArray[_taskOrder]);
    _taskOrder = 1;
    button_clear->setEnabled(true);
    // Encode is enabled only while beNotRunning is nonzero, the same rule activeEncodeButton
    // applies.
    if (beNotRunning != 0)
        button_encode->setEnabled(true);
}

// Builds a record for the path last probed, with the duration the probe gave. The target format
// follows the preset title: the MP3 and AAC titles by name, and any other title mp4.
void oak_winctrl::addAFile(const QString &duration) {
    auto file = std::make_shared<MediaFile>();
    file->parseFilePath(aTaskArray.value(_taskOrder - 1));
    file->setDuration(duration);
    const QString title = button_setting->currentText();
    if (title == presets::MP3)
        file->setTargetFormat(QStringLiteral("mp3"));
    else if (title == presets::AAC)
        file->setTargetFormat(QStringLiteral("aac"));
    else
        file->setTargetFormat(QStringLiteral("mp4"));
    file->setStatus(QStringLiteral("Ready"));
    // aboutToAppend and appended bracket the append to mediaFiles, which the model's files
    // reference reads from.
    tableModel->aboutToAppend();
    mediaFiles.append(file);
    tableModel->appended();
}

void oak_winctrl::removeAFile() {
    const QModelIndexList selected = tableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // One pass over the list, however many rows go.
    std::vector<bool> doomed(static_cast<size_t>(mediaFiles.size()), false);
    for (const QModelIndex &index : selected) {
        if (index.row() >= 0 && index.row() < mediaFiles.size())
            doomed[static_cast<size_t>(index.row())] = true;
    }
    qsizetype kept = 0;
    for (qsizetype i = 0; i < mediaFiles.size(); ++i) {
        if (!doomed[static_cast<size_t>(i)])
            mediaFiles[kept++] = mediaFiles[i];
    }
    mediaFiles.resize(kept);
    // The whole list is reloaded, since the removed rows may lie anywhere.
    tableModel->reloadData();
    if (mediaFiles.isEmpty()) {
        button_encode->setEnabled(false);
        button_clear->setEnabled(false);
    }
}

void oak_winctrl::removeAll() {
    // Does nothing while beNotRunning is zero.
    if (beNotRunning == 0)
        return;
    mediaFiles.clear();
    tableModel->reloadData();
    button_clear->setEnabled(false);
    button_encode->setEnabled(false);
}

void oak_winctrl::activeEncodeButton() {
    button_encode->setEnabled(!mediaFiles.isEmpty() && beNotRunning != 0);
}

void oak_winctrl::activeRemoveButton() {
    button_remove->setEnabled(tableView->selectionModel()->hasSelection());
}

void oak_winctrl::activeClearButton() {
    button_clear->setEnabled(tableModel->rowCount() > 0);
}

// Recomputes all three buttons from the list, the selection and beNotRunning.
void oak_winctrl::tableViewSelectionDidChange() {
    activeEncodeButton();
    activeRemoveButton();
    activeClearButton();
}
