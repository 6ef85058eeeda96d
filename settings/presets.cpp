#include "settings/presets.h"

#include "encoder/protocol.h"

namespace {

QString word(std::string_view codec) {
    return QString::fromLatin1(codec.data(), static_cast<qsizetype>(codec.size()));
}

// A video preset whose values the user cannot change: AAC sound with the picture's codec.
PresetDescription fixedVideo(const QString &title, std::string_view picture,
                             const QStringList &values) {
    return {title,
            QStringLiteral("mp4"),
            word(protocol::CodecAAC),
            word(picture),
            values,
            prefkeys::CustomAAC,
            {},
            {}};
}

// A preset whose values are the user's, kept under `key` and shown from there.
PresetDescription custom(const QString &title, const QString &format, std::string_view sound,
                         std::string_view picture, const QString &key, Slots opens) {
    return {title, format, word(sound), word(picture), defaultPresetValues(), key, opens, opens};
}

QList<PresetDescription> makeTable() {
    const std::string_view mpeg4 = protocol::CodecMPEG4;
    const std::string_view h264 = protocol::CodecH264;
    const QString source = word(protocol::FrameRateOfSource);
    return {
        fixedVideo(presets::Lowest, mpeg4, {"64", "1(Mono)", "24000", "512", "20", "320*240"}),
        fixedVideo(presets::Lower, mpeg4,
                   {"128", "2(Stereo)", "44100", "1200", "23.97", "320*240"}),
        fixedVideo(presets::Commend, mpeg4, {"192", "2(Stereo)", "44100", "1500", "25", "320*240"}),
        fixedVideo(presets::Higher, mpeg4, {"256", "2(Stereo)", "48000", "2000", "30", "320*240"}),
        fixedVideo(presets::Highest, mpeg4,
                   {"320", "5.1(Dolby)", "48000", "2500", "30", "640*480"}),
        custom(presets::CustomMP4, QStringLiteral("mp4"), protocol::CodecAAC, mpeg4,
               prefkeys::CustomSetting, AllSlots),
        // An audio preset has no picture: no video codec, and the audio form of the list.
        custom(presets::MP3, QStringLiteral("mp3"), protocol::CodecMP3, {}, prefkeys::CustomMP3,
               AudioSlots),
        custom(presets::AAC, QStringLiteral("aac"), protocol::CodecAAC, {}, prefkeys::CustomAAC,
               AudioSlots),
        // After the eight, so that a stored choice still selects the same preset. H.264 for
        // today's players; each list is one the encoder accepts (protocol::H264Lists), with
        // the picture at its source's rate.
        fixedVideo(presets::Phone, h264, {"160", "2(Stereo)", "48000", "2500", source, "1280*720"}),
        fixedVideo(presets::TV, h264, {"192", "2(Stereo)", "48000", "6000", source, "1920*1080"}),
        fixedVideo(presets::Web, h264, {"128", "2(Stereo)", "44100", "1000", source, "854*480"}),
    };
}

} // namespace

QStringList defaultPresetValues() {
    return {"192", "2(Stereo)", "44100", "1500", "25", "320*240"};
}

const QList<PresetDescription> &presetTable() {
    static const QList<PresetDescription> table = makeTable();
    return table;
}

const PresetDescription &presetNamed(const QString &title) {
    const QList<PresetDescription> &table = presetTable();
    for (const PresetDescription &preset : table) {
        if (preset.title == title)
            return preset;
    }
    for (const PresetDescription &preset : table) {
        if (preset.title == defaultPresetTitle())
            return preset;
    }
    return table.front();
}
