// The file list: Remove, Clear and the rules that enable the list and run buttons.
#include "window_fixture.h"

#include "filelist/FileTableModel.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>

namespace {

class FileListTest : public WindowTest {
protected:
    oak_winctrl *w = nullptr;
    QStringList paths;

    // A window listing `count` files, named f0.mpg, f1.mpg, ...
    void listFiles(int count) {
        w = &makeWindow();
        for (int i = 0; i < count; ++i)
            paths << mediaFile(QString("f%1.mpg").arg(i));
        addFiles(paths);
        ASSERT_TRUE(waitForProbes());
        ASSERT_EQ(column("fullPath"), paths);
    }
    void select(int row) {
        w->tableView->selectionModel()->select(
            w->tableModel->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Remove, Clear, Encode, Stop.
    std::vector<bool> buttons() const {
        return {w->button_remove->isEnabled(), w->button_clear->isEnabled(),
                w->button_encode->isEnabled(), w->button_stop->isEnabled()};
    }
    // Conversions the encoder was asked for, by input path.
    QStringList converted() const {
        QStringList inputs;
        for (const QStringList &call : encoderCalls()) {
            if (call.size() > 2)
                inputs << call.value(call.indexOf("-i") + 1);
        }
        return inputs;
    }
};

TEST_F(FileListTest, RemoveTakesTheSelectedRowsAndKeepsTheOthersInOrder) {
    listFiles(5);
    w->button_remove->click(); // nothing selected: disabled, and refused when called anyway
    w->removeAFile();
    EXPECT_EQ(column("fullPath"), paths);

    select(1);
    select(3);
    ASSERT_TRUE(w->button_remove->isEnabled());
    w->button_remove->click();
    EXPECT_EQ(column("fullPath"), (QStringList{paths[0], paths[2], paths[4]}));
    EXPECT_EQ(w->tableModel->rowCount(), 3);
    // The removed rows took the selection with them.
    EXPECT_EQ(buttons(), (std::vector<bool>{false, true, true, false}));
}

TEST_F(FileListTest, RemovingTheLastRowDisablesEncodeAndClear) {
    listFiles(2);
    select(0);
    select(1);
    w->button_remove->click();
    EXPECT_TRUE(w->mediaFiles.isEmpty());
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(FileListTest, SelectionChangesSetTheButtonsAnew) {
    listFiles(2);
    select(0);
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, true, false}));
    // A state that went wrong is put right by the next change.
    w->button_encode->setEnabled(false);
    w->button_clear->setEnabled(false);
    w->tableView->selectionModel()->clearSelection();
    EXPECT_EQ(buttons(), (std::vector<bool>{false, true, true, false}));
}

TEST_F(FileListTest, DuringARunClearIsRefusedAndRemoveLeavesTheRunAlone) {
    listFiles(3);
    w->runFFMPEG();
    ASSERT_TRUE(w->isRunning());
    select(0);
    EXPECT_EQ(buttons(), (std::vector<bool>{true, true, false, true}));

    w->button_clear->click();
    EXPECT_EQ(column("fullPath"), paths);

    w->tableView->selectionModel()->clearSelection();
    select(2);
    w->button_remove->click();
    EXPECT_EQ(column("fullPath"), (QStringList{paths[0], paths[1]}));
    EXPECT_FALSE(w->button_encode->isEnabled());

    ASSERT_TRUE(waitForRunEnd());
    // The removed file was converted all the same, and got no row back.
    EXPECT_EQ(converted(), paths);
    EXPECT_EQ(statuses(), (QStringList{"finished", "finished"}));
    EXPECT_EQ(buttons(), (std::vector<bool>{false, true, true, false}));
}

TEST_F(FileListTest, EncodeAfterARunWhoseRecordsWereAllRemovedDoesNothing) {
    listFiles(2);
    w->runFFMPEG();
    select(0);
    select(1);
    w->button_remove->click();
    EXPECT_TRUE(w->mediaFiles.isEmpty());
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, false, true}));

    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(converted(), paths);
    EXPECT_EQ(buttons(), (std::vector<bool>{false, false, true, false}));

    const qsizetype calls = encoderCalls().size();
    w->button_encode->click();
    EXPECT_FALSE(w->isRunning());
    EXPECT_FALSE(w->button_stop->isEnabled());
    EXPECT_EQ(encoder(*w), nullptr);
    EXPECT_EQ(encoderCalls().size(), calls);
    EXPECT_TRUE(alerts.empty());
}

} // namespace
