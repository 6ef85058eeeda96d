#include "engine/argument_list.h"

#include "settings/SettingsModel.h"

ControlValues controlsShowing(const QString &preset, const QStringList &values) {
    const auto at = [&values](int slot) {
        return values.value(slot);
    };
    return {preset, at(1), at(4), at(5), at(0), at(2), at(3)};
}

QString parseFileFormat(const QString &presetTitle) {
    return presetNamed(presetTitle).suffix();
}

QString getChannelValue(const QString &channelTitle) {
    return channelTitle.section('(', 0, 0);
}

namespace {

// The value the controls show for one slot.
const QString &shown(const ControlValues &c, Slot slot) {
    switch (slot) {
    case Slot::AudioBitrate:
        return c.abitrate;
    case Slot::Channels:
        return c.channel;
    case Slot::SampleRate:
        return c.asrate;
    case Slot::VideoBitrate:
        return c.vbitrate;
    case Slot::FrameRate:
        return c.fps;
    case Slot::FrameSize:
        break;
    }
    return c.size;
}

// Records the values the preset writes back into its custom list.
void record(const PresetDescription &preset, const ControlValues &c, SettingsModel &model) {
    QStringList *list = model.customArray(preset.customKey);
    if (list == nullptr || list->size() != SlotCount)
        return;
    for (int i = 0; i < SlotCount; ++i) {
        const Slot slot = slotAt(i);
        if (!preset.writesBack.testFlag(slot))
            continue;
        // A size typed in the custom size dialog is used but never remembered, nor is
        // "Custom Size" (entry 0), which only opens that dialog.
        if (slot == Slot::FrameSize && getIndex(c.size, model.size) <= 0)
            continue;
        (*list)[i] = shown(c, slot);
    }
}

} // namespace

QStringList establishArguments(const ControlValues &c, const QString &inputPath,
                               const QString &fileSave, SettingsModel &model) {
    const PresetDescription &preset = presetNamed(c.preset);
    record(preset, c, model);
    QStringList args{"-i",  inputPath,  "-acodec", preset.audioCodec,
                     "-ab", c.abitrate, "-ac",     getChannelValue(c.channel),
                     "-ar", c.asrate};
    if (preset.isVideo())
        args << "-vcodec" << preset.videoCodec << "-b" << c.vbitrate << "-r" << c.fps << "-s"
             << c.size;
    args << "-y" << fileSave;
    return args;
}
