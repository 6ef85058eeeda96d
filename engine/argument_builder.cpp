// The window's side of the argument builder and output naming: what the controls show.
#include "app/oak_winctrl.h"
#include "engine/output_naming.h"
#include "platform/Preferences.h"

#include <QComboBox>
#include <QLineEdit>

QString oak_winctrl::parseFileFormat() const {
    return ::parseFileFormat(button_setting->currentText());
}

ControlValues oak_winctrl::controlValues() const {
    // The order must match ControlValues' fields: preset, channel, frame rate, size, audio
    // bitrate, sample rate, video bitrate.
    return {button_setting->currentText(), button_channel->currentText(), button_fps->currentText(),
            button_size->currentText(),    text_abitrate->text(),         text_asrate->text(),
            text_vbitrate->text()};
}

void oak_winctrl::establishArguments() {
    // This also writes the shown values back into the preset's custom list, with this window as
    // the settings model.
    arguArray = ::establishArguments(controlValues(), currentRecord->fullPath(), file_save, *this);
}

QString oak_winctrl::appendPath(const QString &path, const QString &suffix) const {
    return ::appendPath(path, suffix, outputFolder());
}
