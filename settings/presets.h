#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

// Preset titles and preference keys, exactly as stored and shown.
namespace presets {
inline const QString Lowest = QStringLiteral("iPod Video Lowest Quality (Small Files)");
inline const QString Lower = QStringLiteral("iPod Video Lower Quality");
inline const QString Commend = QStringLiteral("iPod Video Commend Quality");
inline const QString Higher = QStringLiteral("iPod Video Higher Quality");
inline const QString Highest = QStringLiteral("iPod Video Highest Quality (Big Files)");
inline const QString CustomMP4 = QStringLiteral("Custom MP4 Video for iPod");
inline const QString MP3 = QStringLiteral("MP3 - MPEG Layer - 3 Audio(*.mp3)");
inline const QString AAC = QStringLiteral("AAC - Advanced Audio Codeing (*.aac)");
inline const QString Phone = QStringLiteral("Phone and Tablet (H.264 720p)");
inline const QString TV = QStringLiteral("TV (H.264 1080p)");
inline const QString Web = QStringLiteral("Web and Sharing (H.264 480p, Small Files)");
} // namespace presets

namespace prefkeys {
inline const QString Path = QStringLiteral("path");
inline const QString Setting = QStringLiteral("setting");
inline const QString CustomSetting = QStringLiteral("customsetting");
inline const QString CustomMP3 = QStringLiteral("customMP3");
inline const QString CustomAAC = QStringLiteral("customAAC");
} // namespace prefkeys

// The six values of a conversion, in slot order, each shown by one control: audio bitrate
// (slider), channel title (popup), sample rate (slider), video bitrate (slider), frame rate
// (popup), frame size (popup).
enum class Slot {
    AudioBitrate = 0x01,
    Channels = 0x02,
    SampleRate = 0x04,
    VideoBitrate = 0x08,
    FrameRate = 0x10,
    FrameSize = 0x20,
};
Q_DECLARE_FLAGS(Slots, Slot)
Q_DECLARE_OPERATORS_FOR_FLAGS(Slots)

inline constexpr int SlotCount = 6;
inline constexpr Slots AllSlots = Slot::AudioBitrate | Slot::Channels | Slot::SampleRate |
                                  Slot::VideoBitrate | Slot::FrameRate | Slot::FrameSize;
inline constexpr Slots AudioSlots = Slot::AudioBitrate | Slot::Channels | Slot::SampleRate;
inline constexpr Slot slotAt(int index) {
    return static_cast<Slot>(1 << index);
}

// One preset: everything the window, the argument lists and the stored custom values need
// to know of it. Nothing else looks at a preset's title.
struct PresetDescription {
    QString title;      // as stored and shown, typos kept
    QString format;     // the output kind, "mp4", "mp3" or "aac": also the output's suffix
    QString audioCodec; // the codec words of the argument list (encoder/protocol.h)
    QString videoCodec; // empty for an audio preset, whose list has no video part
    // Slot order. A preset with custom values starts from these until a run stores its own.
    QStringList values;
    // The custom list a run stores as it starts. The fixed video presets store the AAC list
    // as it was: that is what the preference file has always held after such a run.
    QString customKey;
    Slots writesBack; // the slots a conversion records into that list; none for fixed values
    Slots opens;      // the controls the user may change

    bool isVideo() const { return !videoCodec.isEmpty(); }
    QString suffix() const { return '.' + format; }
    bool hasCustomValues() const { return writesBack != Slots(); }
};

// Every preset, in the order the preset popup lists them.
const QList<PresetDescription> &presetTable();

// The preset with this title; a title that is none of ours answers the default preset,
// as a damaged stored choice does.
const PresetDescription &presetNamed(const QString &title);

// The values every custom list starts from, and the preset chosen before any was stored.
QStringList defaultPresetValues();
inline const QString &defaultPresetTitle() {
    return presets::Commend;
}
