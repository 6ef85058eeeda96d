#pragma once

#include <QString>
#include <QStringList>

class SettingsModel;

// What the seven settings controls show at the moment a file starts.
struct ControlValues {
    QString preset;   // title of the preset popup
    QString channel;  // channel title, e.g. "2(Stereo)"
    QString fps;      // frame-rate title, e.g. "23.97"
    QString size;     // frame-size title, e.g. "320*240" or a custom size
    QString abitrate; // audio bitrate text
    QString asrate;   // sample-rate text
    QString vbitrate; // video bitrate text
};

// The controls as they show a preset's six values (slot order, settings/presets.h).
ControlValues controlsShowing(const QString &preset, const QStringList &values);

// The output suffix of the preset with this title (".mp4", ".mp3" or ".aac"), from the
// table of presets.
QString parseFileFormat(const QString &presetTitle);

// The text before the first "(": "5.1(Dolby)" gives "5.1".
QString getChannelValue(const QString &channelTitle);

// The encoder's argument list for one file, from what the controls show and the preset's
// codecs. Records the values the preset writes back in its custom-value array (a frame
// size only when it is an entry of the size table).
QStringList establishArguments(const ControlValues &controls, const QString &inputPath,
                               const QString &fileSave, SettingsModel &model);
