// The settings panel: the preset popup, the option popups and sliders with their fields.
#include "app/oak_winctrl.h"
#include "engine/argument_list.h"
#include "filelist/FileTableModel.h"
#include "platform/Dialogs.h"
#include "platform/Preferences.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QSlider>
#include <QStandardItemModel>

#include <cmath>

namespace {
const char *const TickMarks = "numberOfTickMarks";
}

void oak_winctrl::setSlider() {
    const std::pair<QSlider *, const QStringList *> sliders[] = {
        {slider_abitrate, &audioBitrate}, {slider_asrate, &asrate}, {slider_vbitrate, &vbitrate}};
    for (const auto &[slider, table] : sliders) {
        // One step from tick mark to tick mark: the slider cannot stand between two, whether
        // it is dragged, clicked or moved with the keyboard.
        const int ticks = static_cast<int>(table->size());
        slider->setProperty(TickMarks, ticks);
        slider->setMinimum(0);
        slider->setMaximum(ticks - 1);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        slider->setTickInterval(1);
        slider->setTickPosition(QSlider::TicksBelow);
    }
}

int oak_winctrl::getIncrease(QSlider *slider) const {
    const int ticks = slider->property(TickMarks).toInt();
    if (ticks < 2)
        return 1;
    const float increase =
        std::floor(static_cast<float>(slider->maximum()) / static_cast<float>(ticks - 1));
    return std::max(1, static_cast<int>(increase));
}

void oak_winctrl::setSlider(const QString &value, QSlider *slider, const QString &key) {
    const int position = getIndex(value, orgDictionary_1.value(key));
    slider->setValue(position * getIncrease(slider));
}

void oak_winctrl::setPUPButton(const QString &value, QComboBox *popup, const QString &key) {
    const QStringList table = orgDictionary_1.value(key);
    const int position = getIndex(value, table);
    if (position == -1) {
        popup->setCurrentIndex(-1);
        return;
    }
    // The blank item an audio preset left behind is no value: it goes once a real one is shown.
    if (const int blank = popup->findText(QString()); blank >= 0)
        popup->removeItem(blank);
    popup->setCurrentIndex(popup->findText(table[position]));
}

void oak_winctrl::selectEmptyItem(QComboBox *popup) {
    int blank = popup->findText(QString());
    if (blank < 0) {
        popup->addItem(QString());
        blank = popup->count() - 1;
        // Shown, never choosable.
        if (auto *items = qobject_cast<QStandardItemModel *>(popup->model()))
            items->item(blank)->setFlags(Qt::NoItemFlags);
    }
    popup->setCurrentIndex(blank);
}

void oak_winctrl::setText(const QString &text, QLineEdit *field) {
    field->setText(text);
}

void oak_winctrl::setSetting(const QStringList &values) {
    if (values.size() < 6)
        return;
    setSlider(values[0], slider_abitrate, QStringLiteral("audioBitrate"));
    setText(values[0], text_abitrate);
    setPUPButton(values[1], button_channel, QStringLiteral("channels"));
    setSlider(values[2], slider_asrate, QStringLiteral("asrate"));
    setText(values[2], text_asrate);
    setSlider(values[3], slider_vbitrate, QStringLiteral("vbitrate"));
    setText(values[3], text_vbitrate);
    setPUPButton(values[4], button_fps, QStringLiteral("fps"));
    setPUPButton(values[5], button_size, QStringLiteral("size"));
}

void oak_winctrl::disableControll(int enabled) {
    enableOptions(enabled != 0 ? AllSlots : Slots());
}

void oak_winctrl::enableOptions(Slots opens) {
    slider_abitrate->setEnabled(opens.testFlag(Slot::AudioBitrate));
    button_channel->setEnabled(opens.testFlag(Slot::Channels));
    slider_asrate->setEnabled(opens.testFlag(Slot::SampleRate));
    slider_vbitrate->setEnabled(opens.testFlag(Slot::VideoBitrate));
    button_fps->setEnabled(opens.testFlag(Slot::FrameRate));
    button_size->setEnabled(opens.testFlag(Slot::FrameSize));
}

void oak_winctrl::disableControllFroAudio() {
    // An audio file has no picture: its video options show nothing, and cannot be changed.
    button_fps->setEnabled(false);
    button_size->setEnabled(false);
    slider_vbitrate->setEnabled(false);
    selectEmptyItem(button_fps);
    selectEmptyItem(button_size);
    slider_vbitrate->setValue(0);
    text_vbitrate->setText(QString());
}

void oak_winctrl::getScheduleSettings() {
    showPreset(button_setting->currentText());
    rememberChoice(button_setting->currentText(), prefkeys::Setting);
    displayNewFormat(presetNamed(button_setting->currentText()).format);
    tableModel->allRowsChanged();
}

void oak_winctrl::showPreset(const QString &title) {
    const PresetDescription &preset = presetNamed(title);
    setSetting(dictionary_1.value(title));
    enableOptions(preset.opens);
    if (!preset.isVideo())
        disableControllFroAudio();
}

void oak_winctrl::displayNewFormat(const QString &format) {
    if (isFormatMatch() != 0) {
        // The run is stopped before the alert: nothing more starts under the wrong preset
        // while the alert is open.
        stopFFMPEG();
        dialogs::runAlertPanel(this, QStringLiteral("WRONG Action!"),
                               QStringLiteral("You can't convert a audio file to a video file!"));
        return;
    }
    // During a run, the files already started keep theirs: found by identity, since the
    // list may have changed since the run began.
    QSet<const MediaFile *> started;
    if (beNotRunning == 0) {
        const qsizetype count =
            conversion ? trueTaskArray.indexOf(conversion->record()) + 1 : qsizetype(taskOrder);
        for (qsizetype i = 0; i < count && i < trueTaskArray.size(); ++i)
            started.insert(trueTaskArray[i].get());
    }
    for (const MediaFilePtr &file : std::as_const(mediaFiles)) {
        if (!started.contains(file.get()))
            file->setTargetFormat(format);
    }
}

void oak_winctrl::displaySlider(QSlider *slider, const QStringList &array, QLineEdit *field) {
    const int increase = getIncrease(slider);
    const int value = static_cast<int>(std::floor(static_cast<float>(slider->value())));
    const int position = value / increase;
    if (position >= 0 && position < array.size())
        field->setText(array[position]);
}

void oak_winctrl::getABitrate() {
    displaySlider(slider_abitrate, audioBitrate, text_abitrate);
}
void oak_winctrl::getASRate() {
    displaySlider(slider_asrate, asrate, text_asrate);
}
void oak_winctrl::getVBitrate() {
    displaySlider(slider_vbitrate, vbitrate, text_vbitrate);
}
