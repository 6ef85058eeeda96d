#pragma once

#include "filelist/MediaFile.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The file table's data: one row per listed record, one column per record key.
class FileTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The column identifiers are record keys; the titles are what the header shows.
    static const QStringList columnKeys;
    static const QStringList columnTitles;

    explicit FileTableModel(const QList<MediaFilePtr> &files, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The whole list may have changed.
    void reloadData();
    // A record is about to be appended / has been appended to the list.
    void aboutToAppend();
    void appended();
    // The record at this row changed; every record changed.
    void rowChanged(int row);
    void allRowsChanged();

private:
    const QList<MediaFilePtr> &files;
};
