#include "window_fixture.h"

#include <QComboBox>
#include <QToolButton>

namespace {

TEST_F(WindowTest, OpensWithTitleAndInitialButtons) {
    oak_winctrl &w = makeWindow();
    EXPECT_EQ(w.windowTitle(), "Tovaline");
    EXPECT_TRUE(w.button_add->isEnabled());
    EXPECT_FALSE(w.button_remove->isEnabled());
    EXPECT_FALSE(w.button_clear->isEnabled());
    EXPECT_FALSE(w.button_encode->isEnabled());
    EXPECT_FALSE(w.button_stop->isEnabled());
    EXPECT_EQ(w.button_setting->currentText(), "iPod Video Commend Quality");
}

TEST_F(WindowTest, AddsAndConvertsWithTheFakeEncoder) {
    oak_winctrl &w = makeWindow();
    const QString a = mediaFile("a.mpg");
    addFiles({a});
    ASSERT_TRUE(waitForProbes());
    ASSERT_EQ(w.mediaFiles.size(), 1);
    EXPECT_EQ(w.mediaFiles[0]->duration(), "00:00:02");
    w.runFFMPEG();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(statuses(), QStringList{"finished"});
}

} // namespace
