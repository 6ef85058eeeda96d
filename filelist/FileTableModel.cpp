/*
 * Presents the media file list as a flat five-column table, each cell taken from
 * MediaFile::valueForKey by its column key. The owner of the list reports its changes through this
 * model: aboutToAppend before adding a file and appended after it, rowChanged or allRowsChanged
 * after edits, and reloadData after anything larger.
 */
#include "filelist/FileTableModel.h"

const QStringList FileTableModel::columnKeys{"fileName", "duration", "targetFormat", "status",
                                             "partPath"};
const QStringList FileTableModel::columnTitles{"File", "Duration", "Format", "Status", "Folder"};

FileTableModel::FileTableModel(const QList<MediaFilePtr> &list, QObject *parent)
    : QAbstractTableModel(parent), files(list) {}

int FileTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(files.size());
}

int FileTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columnKeys.size());
}

QVariant FileTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= files.size() || index.column() >= columnKeys.size())
        return {};
    const MediaFile &file = *files[index.row()];
    const QString &key = columnKeys[index.column()];
    // Display and accessible text carry the cell value; tooltips exist only for the status column
    // (its detail, when there is one) and the file name (its full path).
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return file.valueForKey(key);
    case Qt::ToolTipRole:
        if (key == QLatin1String("status") && !file.statusDetail().isEmpty())
            return file.statusDetail();
        if (key == QLatin1String("fileName"))
            return file.fullPath();
        return {};
    default:
        return {};
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnTitles.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return columnTitles[section];
    return {};
}

void FileTableModel::reloadData() {
    // Nothing happens between begin and end; the reset only makes views read every row again.
    beginResetModel();
    endResetModel();
}

void FileTableModel::aboutToAppend() {
    // The new row's index is the list size before the append, so this must run before the file is
    // added.
    const int row = static_cast<int>(files.size());
    beginInsertRows(QModelIndex(), row, row);
}

void FileTableModel::appended() {
    endInsertRows();
}

void FileTableModel::rowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void FileTableModel::allRowsChanged() {
    // On an empty list, index(-1, ...) would be invalid, so no signal is sent.
    if (!files.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}
