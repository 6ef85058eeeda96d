/*
 * Gives the file table its per-row behaviour: a delegate that dims stopped rows and bolds failed
 * ones, a context menu whose commands depend on the row's status, and a dialog showing why a file
 * failed. setUpFileRowActions wires these to the table. The menu actions and double-clicks reach
 * files through window->mediaFiles and compare their status texts with the constants below.
 */
#include "app/FileRowActions.h"

#include "app/oak_winctrl.h"
#include "filelist/FileTableModel.h"
#include "platform/Dialogs.h"
#include "platform/ShowInFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Status texts as the model gives them: compared exactly, except Stopped, which statusLook matches
// as a prefix.
const QString Failed = QStringLiteral("failed");
const QString Stopped = QStringLiteral("stopped");
const QString Finished = QStringLiteral("finished");
} // namespace

FailureDetailsDialog::FailureDetailsDialog(const MediaFile &file, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("failureDetails"));
    setWindowTitle(QStringLiteral("Why %1 failed").arg(file.fileName()));
    // The dialog deletes itself when closed, so showFailureDetails can create it with new and keep
    // no pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // Empty lines are dropped, so a detail ending in a newline still yields its last real line as
    // the reason.
    const QStringList lines = file.statusDetail().split('\n', Qt::SkipEmptyParts);
    // The encoder says what went wrong last; the lines before it show where.
    const QString reason =
        lines.isEmpty() ? QStringLiteral("The encoder gave no reason.") : lines.last();
    // The reason comes first and again as the last of the lines; detail "a\nb" gives the report
    // "b\n\na\nb".
    report = reason + QStringLiteral("\n\n") + lines.join('\n');

    auto *layout = new QVBoxLayout(this);
    auto *reasonLabel = new QLabel(reason, this);
    reasonLabel->setObjectName(QStringLiteral("reason"));
    reasonLabel->setWordWrap(true);
    reasonLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = reasonLabel->font();
    bold.setBold(true);
    reasonLabel->setFont(bold);
    layout->addWidget(reasonLabel);
    auto *text = new QPlainTextEdit(lines.join('\n'), this);
    text->setObjectName(QStringLiteral("lastLines"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(report); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 300);
}

StatusLook statusLook(const QString &status, const QStyle *style) {
    if (status == Failed)
        return {style->standardIcon(QStyle::SP_MessageBoxCritical), false, true};
    // "stopped" and "stopped, nothing kept" alike.
    if (status.startsWith(Stopped))
        return {style->standardIcon(QStyle::SP_MediaStop), true, false};
    // Any other status, finished included, gets no icon and is neither dimmed nor bold.
    return {};
}

void StatusDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The status is read from its own column whatever cell is drawn, so the whole row takes the
    // look, while the icon goes only on the status cell.
    const int statusColumn = static_cast<int>(FileTableModel::columnKeys.indexOf("status"));
    const QString status = index.siblingAtColumn(statusColumn).data().toString();
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    const StatusLook look = statusLook(status, style);
    if (look.bold)
        option->font.setBold(true);
    if (look.dimmed)
        option->palette.setColor(QPalette::Text,
                                 option->palette.color(QPalette::Disabled, QPalette::Text));
    if (index.column() == statusColumn && !look.icon.isNull()) {
        option->icon = look.icon;
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
}

bool showFailureDetails(oak_winctrl *window, int row) {
    // Out-of-range rows and any status but failed open nothing, so the double-click handler can
    // pass every row here.
    if (row < 0 || row >= window->mediaFiles.size() || window->mediaFiles[row]->status() != Failed)
        return false;
    auto *dialog = new FailureDetailsDialog(*window->mediaFiles[row], window);
    dialog->open();
    return true;
}

QMenu *fileRowMenu(oak_winctrl *window, int row, QWidget *parent) {
    auto *menu = new QMenu(parent);
    if (row < 0 || row >= window->mediaFiles.size())
        return menu;
    // The actions hold the file pointer rather than the row number and look its row up again when
    // run, since the list can change while the menu is open.
    const MediaFilePtr file = window->mediaFiles[row];
    QAction *details = menu->addAction(QStringLiteral("Show Details…"), window, [window, file] {
        // A file removed by then gives -1, and showFailureDetails returns false.
        showFailureDetails(window, static_cast<int>(window->mediaFiles.indexOf(file)));
    });
    details->setEnabled(file->status() == Failed);
    QAction *show = menu->addAction(QStringLiteral("Show in Folder"), window, [window, file] {
        const QString output = file->outputPath();
        showinfolder::show(output, window, [window, output] {
            dialogs::runAlertPanel(window, QStringLiteral("Sorry!"),
                                   QStringLiteral("The folder %1 could not be shown.")
                                       .arg(QFileInfo(output).absolutePath()));
        });
    });
    // Only finished or plain stopped files with an output path qualify; "stopped, nothing kept"
    // does not equal Stopped here.
    show->setEnabled((file->status() == Finished || file->status() == Stopped) &&
                     !file->outputPath().isEmpty());
    menu->addSeparator();
    QAction *remove = menu->addAction(QStringLiteral("Remove"), window, [window, file] {
        const qsizetype at = window->mediaFiles.indexOf(file);
        if (at < 0)
            return;
        // The row right-clicked goes, with the others selected with it.
        auto *selection = window->tableView->selectionModel();
        const QModelIndex index = window->tableView->model()->index(static_cast<int>(at), 0);
        // A row outside the selection becomes the whole selection; a row inside it leaves the
        // selection as it is.
        if (!selection->isRowSelected(static_cast<int>(at), QModelIndex()))
            selection->select(index,
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window->removeAFile();
        window->tableViewSelectionDidChange();
    });
    remove->setEnabled(true);
    return menu;
}

void setUpFileRowActions(oak_winctrl *window) {
    QTableView *table = window->tableView;
    table->setItemDelegate(new StatusDelegate(table));
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, window,
                     [window, table](const QPoint &at) {
                         const QModelIndex index = table->indexAt(at);
                         // A click on empty space below the rows shows no menu.
                         if (!index.isValid())
                             return;
                         QMenu *menu = fileRowMenu(window, index.row(), table);
                         // The menu deletes itself when closed, since fileRowMenu leaves ownership
                         // to the caller.
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->popup(table->viewport()->mapToGlobal(at));
                     });
    QObject::connect(
        table, &QAbstractItemView::doubleClicked, window,
        [window](const QModelIndex &index) { showFailureDetails(window, index.row()); });
}
