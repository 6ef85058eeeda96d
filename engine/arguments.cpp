/*
 * Builds the encoder's argument list for one file from the values the controls show. The preset
 * title alone picks the output kind: a word "MP3" or "AAC" gives an audio-only list through
 * audioForm, and anything else gives the video list with fixed aac and mpeg4 codecs. The shown
 * values are written back into the model's array for that kind, so those arrays must already hold
 * enough slots.
 */
#include "engine/arguments.h"

#include "settings/SettingsModel.h"

// Words are split at single blanks and compared whole and case-sensitively: "MP3 Audio" gives
// ".mp3", but "mp3 Audio" or "MP3," give ".mp4".
QString parseFileFormat(const QString &presetTitle) {
    const QStringList words = presetTitle.split(' ');
    for (const QString &word : words) {
        if (word == QLatin1String("MP3"))
            return QStringLiteral(".mp3");
        if (word == QLatin1String("AAC"))
            return QStringLiteral(".aac");
    }
    return QStringLiteral(".mp4");
}

QString formatName(const QString &suffix) {
    if (suffix == QLatin1String(".mp3"))
        return QStringLiteral("mp3");
    if (suffix == QLatin1String(".aac"))
        return QStringLiteral("aac");
    return QStringLiteral("mp4");
}

// A title without "(" comes back whole: "2" stays "2".
QString getChannelValue(const QString &channelTitle) {
    return channelTitle.section('(', 0, 0);
}

namespace {

// record needs at least three entries; it keeps the full channel title, while "-ac" gets only the
// number before "(".
QStringList audioForm(const ControlValues &c, const QString &codec, const QString &input,
                      const QString &output, QStringList &record) {
    record[0] = c.abitrate;
    record[1] = c.channel;
    record[2] = c.asrate;
    return {"-i",  input,    "-acodec", codec, "-ab", c.abitrate, "-ac", getChannelValue(c.channel),
            "-ar", c.asrate, "-y",      output};
}

} // namespace

QStringList establishArguments(const ControlValues &c, const QString &inputPath,
                               const QString &fileSave, SettingsModel &model) {
    const QString suffix = parseFileFormat(c.preset);
    if (suffix == QLatin1String(".mp3"))
        return audioForm(c, "mp3", inputPath, fileSave, model.anArrayMP3);
    if (suffix == QLatin1String(".aac"))
        return audioForm(c, "aac", inputPath, fileSave, model.anArrayAAC);

    // Only the custom MP4 preset records its values, into six slots; other video presets write
    // nothing back.
    if (c.preset == presets::CustomMP4) {
        QStringList &record = model.anArrayMP4;
        record[0] = c.abitrate;
        record[1] = c.channel;
        record[2] = c.asrate;
        record[3] = c.vbitrate;
        record[4] = c.fps;
        // A size typed in the custom size dialog is used but never remembered, nor is
        // "Custom Size" (entry 0), which only opens that dialog.
        if (getIndex(c.size, model.size) > 0)
            record[5] = c.size;
    }
    return {
        "-i",  inputPath, "-acodec", "aac",   "-ab", c.abitrate, "-ac", getChannelValue(c.channel),
        "-ar", c.asrate,  "-vcodec", "mpeg4", "-b",  c.vbitrate, "-r",  c.fps,
        "-s",  c.size,    "-y",      fileSave};
}
