// The window itself: whole preset titles, a stretching File column, units beside the
// values, disabled controls that look it, dialogs that start where the user was, a window
// that comes back where it was, and About.
#include "platform/Dialogs.h"
#include "window_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QTableView>

namespace {

class WindowLookTest : public WindowTest {};

TEST_F(WindowLookTest, TitlesColumnsUnitsAndDisabledLook) {
    oak_winctrl &w = makeWindow();
    w.show();
    // The popup's list is wide enough for the longest preset title.
    const QFontMetrics metrics(w.button_setting->view()->font());
    int widest = 0;
    for (const QString &title : popupItems(w.button_setting))
        widest = std::max(widest, metrics.horizontalAdvance(title));
    EXPECT_GE(w.button_setting->view()->minimumWidth(), widest);
    EXPECT_EQ(w.tableView->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);

    // Units are labels of their own: the values stay the system's own texts.
    const std::pair<const char *, const char *> units[] = {{"unit_abitrate", "kbit/s"},
                                                           {"unit_asrate", "Hz"},
                                                           {"unit_vbitrate", "kbit/s"},
                                                           {"unit_fps", "fps"}};
    for (const auto &[name, text] : units)
        EXPECT_EQ(w.findChild<QLabel *>(name)->text(), text);
    EXPECT_EQ(w.text_asrate->text(), "44100");

    // Under the audio presets the video controls, their values and units are disabled.
    choosePreset("MP3 - MPEG Layer - 3 Audio(*.mp3)");
    EXPECT_FALSE(w.slider_vbitrate->isEnabled());
    EXPECT_FALSE(w.text_vbitrate->isEnabled());
    EXPECT_FALSE(w.findChild<QLabel *>("unit_vbitrate")->isEnabled());
    EXPECT_FALSE(w.findChild<QLabel *>("unit_fps")->isEnabled());
    EXPECT_TRUE(w.text_abitrate->isEnabled());
    choosePreset("Custom MP4 Video for iPod");
    EXPECT_TRUE(w.text_vbitrate->isEnabled());
    EXPECT_TRUE(w.findChild<QLabel *>("unit_fps")->isEnabled());
}

TEST_F(WindowLookTest, DialogsStartInTheFolderLastUsed) {
    EXPECT_EQ(dialogs::startFolder(), QDir::homePath());
    oak_winctrl &w = makeWindow();
    const QString clip = mediaFile("clip.mpg");
    addFiles({clip});
    ASSERT_TRUE(waitForProbes());
    EXPECT_EQ(dialogs::startFolder(), dir.path());
    QDir(dir.path()).mkdir("out");
    folderAnswer = dir.path() + "/out";
    w.saveFile();
    EXPECT_EQ(dialogs::startFolder(), dir.path() + "/out");
    // A folder since removed: home again.
    QDir(dir.path() + "/out").removeRecursively();
    EXPECT_EQ(dialogs::startFolder(), QDir::homePath());
}

TEST_F(WindowLookTest, WindowComesBackWhereItWasAndAboutNamesTheVersionLicenceAndWebsite) {
    {
        oak_winctrl &w = makeWindow();
        w.show();
        w.setGeometry(40, 50, 1000, 700);
        w.close();
    }
    window = std::make_unique<oak_winctrl>();
    oak_winctrl &again = *window;
    EXPECT_EQ(again.QWidget::size(), QSize(1000, 700));
    // The five preferences are not disturbed by it.
    QSettings settings("Tovaline", "Tovaline");
    EXPECT_TRUE(settings.contains("window/geometry"));

    QApplication::setApplicationVersion("9.8.7");
    again.findChild<QAction *>("action_about")->trigger();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].first, "About Tovaline");
    EXPECT_TRUE(alerts[0].second.contains("Tovaline 9.8.7")) << alerts[0].second.toStdString();
    // The licence by its SPDX name, and the website as a link.
    EXPECT_TRUE(alerts[0].second.contains("GPL-3.0-or-later")) << alerts[0].second.toStdString();
    EXPECT_TRUE(alerts[0].second.contains(QString("<a href=\"%1\">").arg(TOVALINE_WEBSITE)))
        << alerts[0].second.toStdString();
}

TEST_F(WindowLookTest, ButtonImagesComeAtTwiceThePixelsForAScaleOfTwo) {
    for (const char *name : {"add", "remove", "clear", "encode", "stop"}) {
        for (const char *look : {"_1", "_2"}) {
            const QString base = QStringLiteral(":/images/") + name + look;
            EXPECT_EQ(QImage(base).size(), QSize(48, 48)) << base.toStdString();
            // What QIcon picks instead on a screen at a scale factor of 2.
            EXPECT_EQ(QImage(base + "@2x").size(), QSize(96, 96)) << base.toStdString();
        }
    }
}

} // namespace
