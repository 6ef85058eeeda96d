/*
 * Drives the encoding-options controls of one window, set to the CustomMP4 preset in SetUp, and
 * checks them against the fake encoder's logged arguments. The sliders only rest on tick marks,
 * and tick k shows entry k of its table. The values on screen are the ones passed to the next
 * conversion. The custom-size dialog is answered from a zero-delay timer that fires while getSize
 * waits for it, and accepted sizes are then inserted into the size popup. Other tests cover
 * refused sizes, the field's focus, a run that goes on while the dialog is open, and preset
 * changes after custom sizes.
 */
#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

// The size table's entries for the H.264 presets, after its first ones.
const QStringList H264Sizes{"854*480", "1280*720", "1920*1080"};

class OptionsTest : public WindowTest {
protected:
    oak_winctrl *w = nullptr;
    void SetUp() override {
        WindowTest::SetUp();
        // Every test starts from CustomMP4, where the size popup is enabled and holds no blank
        // items.
        w = &makeWindow();
        choosePreset(presets::CustomMP4);
    }
    // Chooses "Custom Size" and answers the dialog that opens: types the text, then runs
    // `answer` (which presses a button or closes the dialog). Also tells whether the field
    // was empty when the dialog opened.
    bool customSize(const QString &text, const std::function<void()> &answer) {
        bool emptyOnOpen = false;
        // The single-shot timer fires once the event loop runs. The test relies on that being
        // while getSize waits for the dialog, so the lambda answers it from inside.
        QTimer::singleShot(0, w, [&] {
            emptyOnOpen = w->text_customesize->text().isEmpty();
            w->text_customesize->setText(text);
            answer();
        });
        // Index 0 is "Custom Size", the item that asks for a typed size.
        w->button_size->setCurrentIndex(0);
        w->getSize();
        // Whatever the answer, the dialog must be hidden once getSize returns.
        EXPECT_FALSE(w->sizeWin->isVisible());
        return emptyOnOpen;
    }
    // Both dialog buttons are found by object name inside sizeWin.
    void accept() { w->sizeWin->findChild<QPushButton *>("button_acceptsize")->click(); }
    void cancel() { w->sizeWin->findChild<QPushButton *>("button_declinesize")->click(); }
};

TEST_F(OptionsTest, EveryTickMarkShowsItsEntry) {
    const std::tuple<QSlider *, QLineEdit *, QStringList> sliders[] = {
        {w->slider_abitrate, w->text_abitrate, w->audioBitrate},
        {w->slider_asrate, w->text_asrate, w->asrate},
        {w->slider_vbitrate, w->text_vbitrate, w->vbitrate}};
    for (const auto &[slider, field, table] : sliders) {
        // Tick k stands for entry k, and no position lies between two ticks.
        EXPECT_EQ(slider->maximum() / w->getIncrease(slider), table.size() - 1);
        for (int k = 0; k < table.size(); ++k) {
            slider->setValue(k * w->getIncrease(slider));
            EXPECT_EQ(field->text(), table[k]) << table.join(' ').toStdString() << " tick " << k;
        }
        // Keys, clicks and drags move it from tick to tick only.
        slider->setValue(0);
        slider->setFocus();
        // Right moves one tick and End goes to the last one. A page step back lands on the
        // next-to-last entry, so a page step is one tick.
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_EQ(field->text(), table[1]);
        QTest::keyClick(slider, Qt::Key_End);
        EXPECT_EQ(field->text(), table.last());
        slider->triggerAction(QAbstractSlider::SliderPageStepSub);
        EXPECT_EQ(field->text(), table[table.size() - 2]);
    }
}

TEST_F(OptionsTest, WhatTheWindowShowsIsWhatTheNextFileGets) {
    // Ticks 6 and 5, tick 0 and popup index 2 give the values checked below.
    w->slider_abitrate->setValue(6 * w->getIncrease(w->slider_abitrate));
    w->slider_asrate->setValue(0);
    w->slider_vbitrate->setValue(5 * w->getIncrease(w->slider_vbitrate));
    w->button_channel->setCurrentIndex(2);
    w->button_fps->setCurrentIndex(2);
    customSize("400*300", [this] { accept(); });
    const ControlValues shown = w->controlValues();
    EXPECT_EQ(shown.abitrate, "320");
    EXPECT_EQ(shown.asrate, "22050");
    EXPECT_EQ(shown.vbitrate, "2500");
    EXPECT_EQ(shown.channel, "5.1(Dolby)");
    EXPECT_EQ(shown.fps, "23.97");
    EXPECT_EQ(shown.size, "400*300");

    const QString a = mediaFile("a.mpg");
    addFiles({a});
    ASSERT_TRUE(waitForProbes());
    w->runFFMPEG();
    ASSERT_TRUE(waitForRunEnd());
    const QStringList args = encoderCalls().last();
    // The twenty arguments hold the option block at positions 4 to 17. The channel is shown as
    // "5.1(Dolby)" but passed as "5.1".
    ASSERT_EQ(args.size(), 20);
    EXPECT_EQ(args.mid(4, 14),
              QStringList({"-ab", "320", "-ac", "5.1", "-ar", "22050", "-vcodec", "mpeg4", "-b",
                           "2500", "-r", "23.97", "-s", "400*300"}));
    // The typed size is used but never remembered.
    EXPECT_EQ(w->anArrayMP4,
              QStringList({"320", "5.1(Dolby)", "22050", "2500", "23.97", "320*240"}));
}

TEST_F(OptionsTest, AcceptedSizesAreInsertedNewestFirst) {
    // A true result means the field was empty when the dialog opened. Each accepted size goes just
    // below "Custom Size" and becomes the current item.
    EXPECT_TRUE(customSize("400*300", [this] { accept(); }));
    EXPECT_EQ(popupItems(w->button_size),
              QStringList({"Custom Size", "400*300", "320*240", "640*480"}) + H264Sizes);
    EXPECT_EQ(w->button_size->currentText(), "400*300");
    EXPECT_TRUE(customSize("800*600", [this] { accept(); }));
    EXPECT_EQ(popupItems(w->button_size),
              QStringList({"Custom Size", "800*600", "400*300", "320*240", "640*480"}) + H264Sizes);
    EXPECT_EQ(w->button_size->currentText(), "800*600");
    // Accepting one the popup holds moves it up instead of listing it twice.
    customSize("400*300", [this] { accept(); });
    EXPECT_EQ(popupItems(w->button_size),
              QStringList({"Custom Size", "400*300", "800*600", "320*240", "640*480"}) + H264Sizes);
    EXPECT_EQ(w->button_size->currentText(), "400*300");
    EXPECT_EQ(w->newFrameSize, "400*300");
}

TEST_F(OptionsTest, RefusedCancelledOrClosedSelects320x240) {
    customSize("400*300", [this] { accept(); });
    // before already holds "400*300", so every refusal below must leave the popup as it is.
    const QStringList before = popupItems(w->button_size);
    const std::pair<const char *, std::function<void()>> answers[] = {
        {"400x300",
         [this] {
             accept();
         }},
        {"400*",
         [this] {
             accept();
         }},
        {"*300",
         [this] {
             accept();
         }},
        {"400**300",
         [this] {
             accept();
         }},
        {" 400*300",
         [this] {
             accept();
         }},
        {"400*300 ",
         [this] {
             accept();
         }},
        {"-400*300",
         [this] {
             accept();
         }},
        {"4.5*3",
         [this] {
             accept();
         }},
        {"",
         [this] {
             accept();
         }},
        {"1*2*3",
         [this] {
             accept();
         }},
        {"0*0",
         [this] {
             accept();
         }},
        {"400*300",
         [this] {
             cancel();
         }},
        {"400*300",
         [this] {
             w->sizeWin->reject();
         }}, // Escape or the close box
    };
    for (const auto &[text, answer] : answers) {
        // Each refusal must reset the size to 320*240 and empty the field, so the next opening
        // starts blank. The field starting empty on each pass shows that the previous pass cleared
        // it.
        EXPECT_TRUE(customSize(text, answer)) << "the field was not empty before " << text;
        EXPECT_EQ(w->button_size->currentText(), "320*240") << text;
        EXPECT_EQ(popupItems(w->button_size), before) << text;
        EXPECT_TRUE(w->text_customesize->text().isEmpty());
    }
}

TEST_F(OptionsTest, TheFieldHasTheFocusOnEveryOpening) {
    // The window is shown so that focus is real. The 50 ms delay gives the dialog time to open and
    // set its focus first.
    w->show();
    for (const char *size : {"400*300", "800*600"}) {
        SCOPED_TRACE(size);
        bool focused = false;
        QTimer::singleShot(50, w, [&] {
            QWidget *focus = QApplication::focusWidget();
            focused = focus == w->text_customesize;
            QTest::keyClicks(w->text_customesize, size);
            // Pressed with the mouse, the button takes the focus with it.
            QTest::mouseClick(w->sizeWin->findChild<QPushButton *>("button_acceptsize"),
                              Qt::LeftButton);
        });
        // The mouse click on the first pass left the focus on the accept button. The second
        // opening must move it back to the field.
        w->button_size->setCurrentIndex(0);
        w->getSize();
        EXPECT_TRUE(focused);
        EXPECT_EQ(w->button_size->currentText(), size);
    }
}

TEST_F(OptionsTest, AFileStartedWhileTheSizeDialogIsOpenGetsTheSizeChosenBefore) {
    // 640*480 is chosen before the run. a.mpg's conversion sleeps 300 ms, which leaves b.mpg to
    // start while the dialog is still open.
    w->button_size->setCurrentIndex(w->button_size->findText("640*480"));
    addFiles({mediaFile("a.mpg", QString(), "touch\nsleep 300\nexit 0\n"), mediaFile("b.mpg")});
    ASSERT_TRUE(waitForProbes());
    w->runFFMPEG();
    // The dialog stays open until the second file has started.
    customSize("400*300", [&] {
        // Four calls are the two probes and the two conversions. The dialog is accepted only after
        // b.mpg's conversion has begun.
        EXPECT_TRUE(waitFor([&] { return encoderCalls().size() >= 4; }));
        accept();
    });
    ASSERT_TRUE(waitForRunEnd());
    const QList<QStringList> calls = encoderCalls();
    ASSERT_EQ(calls.size(), 4);
    // b.mpg got the size chosen before the dialog, at positions 16 and 17. The remembered preset
    // values keep 640*480 while the popup shows 400*300.
    EXPECT_EQ(calls[3].mid(16, 2), QStringList({"-s", "640*480"}));
    EXPECT_EQ(w->anArrayMP4[5], "640*480");
    EXPECT_EQ(w->button_size->currentText(), "400*300");
    EXPECT_EQ(statuses(), QStringList({"finished", "finished"}));
}

TEST_F(OptionsTest, PresetsAfterCustomSizesSelectTheirOwnSize) {
    customSize("400*300", [this] { accept(); });
    choosePreset(presets::Commend);
    EXPECT_EQ(w->button_size->currentText(), "320*240");
    // Highest disables the size popup and puts the audio and video bitrate sliders on ticks 6 and
    // 5.
    choosePreset(presets::Highest);
    EXPECT_EQ(w->button_size->currentText(), "640*480");
    EXPECT_FALSE(w->button_size->isEnabled());
    EXPECT_EQ(w->text_abitrate->text(), "320");
    EXPECT_EQ(w->slider_abitrate->value(), 6 * w->getIncrease(w->slider_abitrate));
    EXPECT_EQ(w->slider_vbitrate->value(), 5 * w->getIncrease(w->slider_vbitrate));

    // The blank items of an audio preset are never a value under a video preset.
    choosePreset(presets::MP3);
    // MP3 shows blank fps and size items. Back under CustomMP4 those blanks are gone, 320*240 is
    // selected again and the custom 400*300 is still listed.
    EXPECT_EQ(w->button_fps->currentText(), "");
    EXPECT_EQ(w->button_size->currentText(), "");
    EXPECT_EQ(w->text_abitrate->text(), "192");
    EXPECT_EQ(w->text_asrate->text(), "44100");
    choosePreset(presets::CustomMP4);
    EXPECT_EQ(w->button_size->findText(""), -1);
    EXPECT_EQ(w->button_fps->findText(""), -1);
    EXPECT_EQ(w->button_size->currentText(), "320*240");
    EXPECT_TRUE(w->button_size->isEnabled());
    EXPECT_EQ(popupItems(w->button_size),
              QStringList({"Custom Size", "400*300", "320*240", "640*480"}) + H264Sizes);
}

} // namespace
