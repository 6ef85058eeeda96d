// The file list: Add (through the duration probe), Remove, Clear and the button rules.
#include "app/oak_winctrl.h"
#include "engine/media_paths.h"
#include "filelist/FileTableModel.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <vector>

void oak_winctrl::addFile() {
    addPaths(dialogs::openFiles(this, QStringLiteral("Please select Media Files"), typeArray));
}

void oak_winctrl::addPaths(const QStringList &paths) {
    if (paths.isEmpty())
        return;
    if (!aTaskArray.isEmpty()) {
        // A chain is still probing an earlier Add: the new paths wait after its own.
        aTaskArray += paths;
        _taskNumber = static_cast<int>(aTaskArray.size());
    } else {
        aTaskArray = paths;
        _taskNumber = static_cast<int>(aTaskArray.size());
        _taskOrder = 0;
        startTask(aTaskArray[_taskOrder]);
        _taskOrder = 1;
    }
    showProbeProgress();
    button_clear->setEnabled(true);
    if (beNotRunning != 0)
        button_encode->setEnabled(true);
}

void oak_winctrl::addNamedPaths(const QStringList &paths) {
    addPaths(collectMediaPaths(paths, typeArray, NamedPaths::All));
}

void oak_winctrl::addAFile(const QString &duration) {
    auto file = std::make_shared<MediaFile>();
    file->parseFilePath(aTaskArray.value(_taskOrder - 1));
    file->setDuration(duration);
    file->setTargetFormat(presetNamed(button_setting->currentText()).format);
    file->setStatus(QStringLiteral("Ready"));
    tableModel->aboutToAppend();
    mediaFiles.append(file);
    tableModel->appended();
}

void oak_winctrl::removeAFile() {
    // The selection's ranges are read directly: selectedRows() tests every row against every
    // range, which takes seconds once thousands of rows are picked one by one. As with it, a
    // row goes when all of its cells are selected: one bit per column (the table has five).
    const QItemSelection selection = tableView->selectionModel()->selection();
    const int columns = tableModel->columnCount();
    const quint64 wholeRow = (quint64(1) << columns) - 1;
    std::vector<quint64> selectedCells(static_cast<size_t>(mediaFiles.size()), 0);
    for (const QItemSelectionRange &range : selection) {
        quint64 cells = 0;
        for (int column = std::max(range.left(), 0); column <= range.right() && column < columns;
             ++column)
            cells |= quint64(1) << column;
        const int last = std::min(range.bottom(), static_cast<int>(mediaFiles.size()) - 1);
        for (int row = std::max(range.top(), 0); row <= last; ++row)
            selectedCells[static_cast<size_t>(row)] |= cells;
    }
    // One pass over the list, however many rows go.
    std::vector<bool> doomed(selectedCells.size(), false);
    bool any = false;
    for (size_t i = 0; i < selectedCells.size(); ++i) {
        doomed[i] = selectedCells[i] == wholeRow;
        any = any || doomed[i];
    }
    if (!any)
        return;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < mediaFiles.size(); ++i) {
        if (!doomed[static_cast<size_t>(i)])
            mediaFiles[kept++] = mediaFiles[i];
    }
    mediaFiles.resize(kept);
    tableModel->reloadData();
    if (mediaFiles.isEmpty()) {
        button_encode->setEnabled(false);
        button_clear->setEnabled(false);
    }
}

void oak_winctrl::removeAll() {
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

void oak_winctrl::tableViewSelectionDidChange() {
    activeEncodeButton();
    activeRemoveButton();
    activeClearButton();
}
