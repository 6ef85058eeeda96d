// The keyboard: shortcuts for the list and the run, menu items that follow the buttons,
// mnemonics that never clash, Tab out of the table, and the tab order.
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// SetUp shows the window, activates it and waits until it is active, so that every key sequence a
// test sends through press goes to an active window.
class KeyboardTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow().show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QAction *action(const char *name) const { return window->findChild<QAction *>(name); }
    // press wraps one key combination in a QKeySequence and sends it to the whole window, not to
    // the widget that has the focus.
    void press(QKeyCombination key) { QTest::keySequence(window.get(), QKeySequence(key)); }
};

TEST_F(KeyboardTest, ShortcutsAddRemoveEncodeAndStop) {
    press(Qt::CTRL | Qt::Key_O);
    // Ctrl+O is seen only through the title of the open dialog that the fixture records.
    EXPECT_EQ(openDialogTitle, "Please select Media Files");

    // c.mpg creates its output and then sleeps twenty seconds. Once b.mpg is deleted, row 1 is
    // c.mpg, so that row is still converting when the stop key is pressed.
    listFiles({{"a.mpg", ""}, {"b.mpg", ""}, {"c.mpg", "touch\nsleep 20000\nexit 0\n"}});
    window->tableView->setFocus();
    window->tableView->selectRow(1);
    press(Qt::Key_Delete);
    EXPECT_EQ(column("fileName"), QStringList({"a.mpg", "c.mpg"}));

    // Ctrl+Return encodes; Escape and Ctrl+. stop.
    for (const QKeyCombination stop :
         {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_Period}) {
        // Each pass starts a new run and waits until row 1 converts and has output before it
        // presses stop. Escape and Ctrl+Period must each leave that row "stopped".
        press(Qt::CTRL | Qt::Key_Return);
        ASSERT_TRUE(window->isRunning());
        ASSERT_TRUE(waitFor([&] { return status(1) == "converting"; }));
        ASSERT_TRUE(waitForOutput());
        press(stop);
        ASSERT_TRUE(waitForRunEnd());
        EXPECT_EQ(status(1), "stopped");
    }
}

TEST_F(KeyboardTest, MenuItemsFollowTheButtons) {
    const std::pair<const char *, QToolButton *> pairs[] = {
        {"action_add", window->button_add},     {"action_remove", window->button_remove},
        {"action_clear", window->button_clear}, {"action_encode", window->button_encode},
        {"action_stop", window->button_stop},
    };
    // same compares every menu action with its button. It runs at start, after a file is listed
    // and selected, during the run and after the stop.
    const auto same = [&] {
        for (const auto &[name, button] : pairs) {
            SCOPED_TRACE(name);
            // A missing action fails here and returns from the lambda alone, before action(name)
            // is dereferenced.
            ASSERT_TRUE(action(name));
            EXPECT_EQ(action(name)->isEnabled(), button->isEnabled());
        }
    };
    same(); // at start: only Add
    EXPECT_TRUE(action("action_add")->isEnabled());
    EXPECT_FALSE(action("action_encode")->isEnabled());
    listFiles({{"a.mpg", "touch\nsleep 20000\nexit 0\n"}});
    window->tableView->selectRow(0);
    same();
    EXPECT_TRUE(action("action_encode")->isEnabled());
    action("action_encode")->trigger();
    ASSERT_TRUE(window->isRunning());
    same();
    EXPECT_TRUE(action("action_stop")->isEnabled());
    action("action_stop")->trigger();
    ASSERT_TRUE(waitForRunEnd());
    same();
    // Stop is checked with shortcuts().contains, because it can carry more than one sequence.
    EXPECT_EQ(action("action_add")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(action("action_remove")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_TRUE(
        action("action_stop")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Period)));
}

// The letter after "&" in a text, lower case; none when there is no mnemonic.
QChar mnemonic(const QString &text) {
    const qsizetype at = text.indexOf('&');
    // Only the first '&' counts. "&File" gives 'f'; "Save" and a text ending in '&' give a null
    // QChar.
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
}

TEST_F(KeyboardTest, NoTwoMnemonicsClash) {
    // Everything Alt+letter reaches from the window: the menus, the labels, the buttons.
    QMap<QChar, QStringList> owners;
    for (QAction *menu : window->menuBar()->actions())
        owners[mnemonic(menu->text())] << menu->text();
    // A label counts only with a buddy. Labels and buttons count only when their top-level window
    // is the main window, so widgets of separate dialogs are left out.
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() && label->window() == window.get())
            owners[mnemonic(label->text())] << label->text();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->window() == window.get())
            owners[mnemonic(button->text())] << button->text();
    // Every text without a mnemonic collects under the null QChar, so that key is dropped before
    // duplicates are counted.
    owners.remove(QChar());
    // At least twelve letters must be found, so a scan that finds nothing cannot pass the clash
    // check.
    EXPECT_GE(owners.size(), 12);
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.value().join(", ").toStdString();
    // And within each menu.
    for (QAction *menu : window->menuBar()->actions()) {
        QSet<QChar> seen;
        // Two items without a mnemonic both give a null QChar, and the second one fails here. So
        // every item that is not a separator needs its own letter within its menu.
        for (QAction *item : menu->menu()->actions()) {
            if (item->isSeparator())
                continue;
            EXPECT_FALSE(seen.contains(mnemonic(item->text()))) << item->text().toStdString();
            seen << mnemonic(item->text());
        }
    }
}

TEST_F(KeyboardTest, TabLeavesTheTableAndFollowsTheWindow) {
    listFiles({{"a.mpg", ""}, {"b.mpg", ""}});
    window->tableView->setFocus();
    window->tableView->setCurrentIndex(window->tableView->model()->index(0, 0));
    // Tab must leave the table for button_setting instead of moving between cells. Backtab must
    // bring the focus back.
    QTest::keyClick(window->tableView, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->button_setting);
    QTest::keyClick(window->button_setting, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), window->tableView);

    // Top left to bottom right.
    const QStringList expected{
        "button_add",      "button_remove",  "button_clear",   "button_encode", "button_stop",
        "tableView",       "button_setting", "button_channel", "button_fps",    "button_size",
        "slider_abitrate", "text_abitrate",  "slider_asrate",  "text_asrate",   "slider_vbitrate",
        "text_vbitrate",   "text_save",      "button_save",    "button_open"};
    QStringList chain;
    // The walk goes once around the focus chain from button_add. It keeps only the listed names,
    // each one the first time it is met, so other widgets in the chain do not break the
    // comparison.
    QWidget *w = window->button_add;
    do {
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != window->button_add);
    EXPECT_EQ(chain, expected);
}

} // namespace
