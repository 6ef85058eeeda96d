// The output folder chooser, and the folder and preset brought back at window load.
#include "app/oak_winctrl.h"
#include "platform/Dialogs.h"
#include "platform/Preferences.h"

#include <QComboBox>
#include <QLineEdit>

namespace {
// A stored preset that is none of ours (a damaged preference file) is taken as the default.
QString storedPreset(const Preferences &store, const QStringList &schedule) {
    const QString title = store.objectForKey(prefkeys::Setting).toString();
    return getIndex(title, schedule) == -1 ? presets::Commend : title;
}
} // namespace

void oak_winctrl::saveFile() {
    if (const std::optional<QString> chosen = dialogs::chooseFolder(this)) {
        const QString folder = *chosen == QLatin1String("/") ? *chosen : *chosen + '/';
        text_save->setText(folder);
        rememberChoice(folder, prefkeys::Path);
    }
    activeEncodeButton();
}

void oak_winctrl::rememberChoice(const QVariant &value, const QString &key) {
    udefault->setObject(value, key);
    if (const QString why = udefault->unwritableOnce(); !why.isEmpty())
        alertFromEventLoop(
            QStringLiteral("Your choices will not be remembered when Tovaline closes: %1.")
                .arg(why),
            {});
}

void oak_winctrl::initSavePathAndSetting() {
    text_save->setText(outputFolder());
    button_setting->setCurrentIndex(getIndex(storedPreset(*udefault, schedule), schedule));
}

void oak_winctrl::setSchedualSettings() {
    showPreset(storedPreset(*udefault, schedule));
}
