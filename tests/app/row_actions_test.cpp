// Failed and stopped rows stand out; a failed row tells why; the context menu of a row.
#include "app/FileRowActions.h"
#include "window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// Row 0 runs this script, so SetUp leaves that row "failed". Its output carries both the reason
// the dialog must show ("Conversion failed!") and an earlier line that the last-lines box must
// contain.
const QString Failing = QStringLiteral("out frame=   10 q=2.0 size=1kB\\n\n"
                                       "out [mp4 @ 0x55] Could not write header\\n"
                                       "Conversion failed!\\n\nexit 1\n");

// Every test here starts from one shown window whose three rows end as failed, finished and
// stopped, so each row action can be checked against each kind of row.
class RowActionsTest : public WindowTest {
protected:
    // Row 2 sleeps long enough for Stop to reach it while it runs. Waiting for "converting" and
    // for output before stopping makes the stop land on a live encoder, and the final assert keeps
    // every test from running on other statuses.
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow().show();
        listFiles({{"a.mpg", Failing}, {"b.mpg", ""}, {"c.mpg", "touch\nsleep 20000\nexit 0\n"}});
        encode();
        ASSERT_TRUE(waitFor([&] { return status(2) == "converting"; }));
        ASSERT_TRUE(waitForOutput());
        stop();
        ASSERT_TRUE(waitForRunEnd());
        ASSERT_EQ(statuses(), QStringList({"failed", "finished", "stopped"}));
    }
    // Indexes come from the view's own model, the same one the double-click signal and the
    // delegate see.
    QModelIndex index(int row, int column = 0) const {
        return window->tableView->model()->index(row, column);
    }
    // Returns null when no action has exactly this text; the callers use the result without
    // checking.
    static QAction *item(QMenu *menu, const QString &text) {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

// Only failed and the two stopped statuses get an icon; failed is bold, stopped is dimmed, and the
// plain statuses get none of these.
TEST_F(RowActionsTest, FailedAndStoppedRowsStandOut) {
    const QStyle *style = window->style();
    const StatusLook failed = statusLook("failed", style);
    EXPECT_FALSE(failed.icon.isNull());
    EXPECT_TRUE(failed.bold);
    for (const char *stoppedStatus : {"stopped", "stopped, nothing kept"}) {
        const StatusLook stopped = statusLook(stoppedStatus, style);
        EXPECT_FALSE(stopped.icon.isNull()) << stoppedStatus;
        EXPECT_TRUE(stopped.dimmed) << stoppedStatus;
    }
    for (const char *plain : {"Ready", "converting", "finished"}) {
        const StatusLook look = statusLook(plain, style);
        EXPECT_TRUE(look.icon.isNull() && !look.bold && !look.dimmed) << plain;
    }
    EXPECT_TRUE(dynamic_cast<StatusDelegate *>(window->tableView->itemDelegate()));
}

// Double-clicking the finished row opens no dialog. The failed row opens one from any column, here
// column 3, not only the status column.
TEST_F(RowActionsTest, DoubleClickOnAFailedRowTellsWhyAndCopies) {
    emit window->tableView->doubleClicked(index(1)); // finished: nothing to tell
    EXPECT_FALSE(window->findChild<FailureDetailsDialog *>());
    emit window->tableView->doubleClicked(index(0, 3));
    auto *dialog = window->findChild<FailureDetailsDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel *>("reason")->text(), "Conversion failed!");
    const QString lines = dialog->findChild<QPlainTextEdit *>("lastLines")->toPlainText();
    EXPECT_TRUE(lines.contains("Could not write header")) << lines.toStdString();
    // Finds the button by its mnemonic label "&Copy" among all of the dialog's buttons.
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == "&Copy")
            button->click();
    // The clipboard gets exactly reportText(), which starts with the reason followed by a blank
    // line.
    EXPECT_EQ(QApplication::clipboard()->text(), dialog->reportText());
    EXPECT_TRUE(dialog->reportText().startsWith("Conversion failed!\n\n"));
    dialog->reject();
}

TEST_F(RowActionsTest, ContextMenuOffersWhatFitsTheRow) {
    // The menu has no parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<QMenu> failed(fileRowMenu(window.get(), 0, nullptr));
    // Details are offered only for the failed row; Show in Folder is enabled for the finished and
    // stopped rows and disabled for the failed one.
    EXPECT_TRUE(item(failed.get(), "Show Details…")->isEnabled());
    EXPECT_FALSE(item(failed.get(), "Show in Folder")->isEnabled());
    for (int row : {1, 2}) {
        std::unique_ptr<QMenu> menu(fileRowMenu(window.get(), row, nullptr));
        EXPECT_FALSE(item(menu.get(), "Show Details…")->isEnabled()) << row;
        EXPECT_TRUE(item(menu.get(), "Show in Folder")->isEnabled()) << row;
    }
    // Triggering the action opens the same dialog a double-click does; rejecting it keeps it from
    // being found by later lookups.
    item(failed.get(), "Show Details…")->trigger();
    ASSERT_TRUE(window->findChild<FailureDetailsDialog *>());
    window->findChild<FailureDetailsDialog *>()->reject();

    // Remove takes the row right-clicked.
    window->tableView->selectRow(2);
    // Row 2 is selected, yet the menu built for row 1 removes row 1 and leaves c.mpg.
    std::unique_ptr<QMenu> second(fileRowMenu(window.get(), 1, nullptr));
    item(second.get(), "Remove")->trigger();
    EXPECT_EQ(column("fileName"), QStringList({"a.mpg", "c.mpg"}));
}

} // namespace
