// Remove reads the table's selection as ranges: rows picked one by one in their thousands,
// and rows of which only some cells are selected.
#include "window_fixture.h"

#include "filelist/FileTableModel.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace {

class RemoveSelectionTest : public WindowTest {
protected:
    oak_winctrl *w = nullptr;

    // A window listing `count` records named r0.mpg, r1.mpg, ... (made directly, no probe).
    void listRecords(int count) {
        w = &makeWindow();
        for (int i = 0; i < count; ++i) {
            auto file = std::make_shared<MediaFile>();
            file->parseFilePath(dir.path() + QString("/r%1.mpg").arg(i));
            file->setStatus("Ready");
            w->mediaFiles.append(file);
        }
        w->tableModel->reloadData();
    }
    void selectCells(int row, int firstColumn, int lastColumn) {
        w->tableView->selectionModel()->select(
            QItemSelection(w->tableModel->index(row, firstColumn),
                           w->tableModel->index(row, lastColumn)),
            QItemSelectionModel::Select);
    }
    int lastColumn() const { return w->tableModel->columnCount() - 1; }
};

TEST_F(RemoveSelectionTest, ThousandsOfRowsSelectedOneByOneGoAndTheOthersKeepTheirOrder) {
    listRecords(3000);
    QItemSelection every3rd;
    for (int row = 0; row < 3000; row += 3)
        every3rd.select(w->tableModel->index(row, 0), w->tableModel->index(row, lastColumn()));
    w->tableView->selectionModel()->select(every3rd, QItemSelectionModel::Select);

    w->removeAFile();

    ASSERT_EQ(w->mediaFiles.size(), 2000);
    EXPECT_EQ(w->tableModel->rowCount(), 2000);
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 != 0)
            expected << QString("r%1.mpg").arg(i);
    }
    EXPECT_EQ(column("fileName"), expected);
}

TEST_F(RemoveSelectionTest, ARowGoesOnlyWhenAllOfItsCellsAreSelected) {
    listRecords(5);
    selectCells(1, 0, 2);            // part of row 1
    selectCells(2, 0, 2);            // row 2 in two pieces that overlap
    selectCells(2, 2, lastColumn()); //
    selectCells(4, 0, lastColumn()); // all of row 4

    w->removeAFile();

    EXPECT_EQ(column("fileName"), (QStringList{"r0.mpg", "r1.mpg", "r3.mpg"}));
}

TEST_F(RemoveSelectionTest, NothingWholeSelectedRemovesNothing) {
    listRecords(3);
    selectCells(1, 1, 1);

    w->removeAFile();

    EXPECT_EQ(column("fileName"), (QStringList{"r0.mpg", "r1.mpg", "r2.mpg"}));
}

} // namespace
