#pragma once

#include <QDialog>
#include <QIcon>
#include <QPalette>
#include <QStyledItemDelegate>

class QMenu;
class QStyle;
class oak_winctrl;
class MediaFile;

// Why a file failed: the encoder's plain reason, its last lines below, both copyable.
class FailureDetailsDialog : public QDialog {
    Q_OBJECT

public:
    FailureDetailsDialog(const MediaFile &file, QWidget *parent);
    // The reason and the lines as one text, as Copy puts them on the clipboard.
    QString reportText() const { return report; }

private:
    QString report;
};

// What a row's status looks like: failed and stopped rows stand out at a glance.
struct StatusLook {
    QIcon icon;
    bool dimmed = false; // text in the style's colour for disabled text
    bool bold = false;
};
StatusLook statusLook(const QString &status, const QStyle *style);

// Draws the table's rows with their status look.
class StatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The context menu of a row: "Show Details…" (failed), "Show in Folder" (finished or
// stopped), "Remove". The caller owns the menu.
QMenu *fileRowMenu(oak_winctrl *window, int row, QWidget *parent);
// Opens the failure details of a row; false when the row did not fail.
bool showFailureDetails(oak_winctrl *window, int row);
// Context menu, double-click and status look of the window's table.
void setUpFileRowActions(oak_winctrl *window);
