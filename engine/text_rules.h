#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The rules by which the encoder's text is read, shared by the progress reader and the
// duration probe. All text is handled as 7-bit ASCII bytes.
namespace enctext {

// More of the encoder's text than any description or line of it holds: past this, the
// text is a flood and no more of it is collected.
inline constexpr qsizetype MaxText = 256 * 1024;

// Bytes outside 7-bit ASCII (and NUL, which would end a C string early) become '?', so
// that they neither stop nor corrupt the reading.
QByteArray toAscii(QByteArrayView chunk);

// How many positions of the text hold the character.
int getOccurenceTimes(QByteArrayView text, char c);
inline int getOccurenceTimes_(QByteArrayView text, char c) {
    return getOccurenceTimes(text, c);
}

// The word right after the first word equal to "Duration:", words being split at every
// single blank; empty when there is no such word or it is the last word.
QByteArray durationWord(QByteArrayView collected);

// Cuts a duration word before its first "," and then before its first ".":
// "00:01:30.50," gives "00:01:30".
QString cutDuration(QByteArrayView word);

// Whole seconds of an HH:MM:SS text: each ":"-field read as a number and cut towards zero,
// weighted 3600, 60, 1; missing fields count nothing. Clamped to the range of an int.
int durationSeconds(const QString &text);

// The reading of the standard atof, but independent of the process locale.
double readNumber(QByteArrayView text);

// The number after the first "frame=" (up to the first 'q') or "time=" (up to the first
// 'b') of one chunk, with blanks dropped, gathered in a 10-character field and read as a
// number. Empty when the chunk has no marker.
std::optional<double> frameField(QByteArrayView chunk);
std::optional<double> timeField(QByteArrayView chunk);

// Seconds times the frame rate text read as a number.
double getTotalFrames(int seconds, const QString &frameRate);

// The bar's maximum: 10^(p-1) for the smallest p >= 0 at which the expected frames
// (when not 0) or the duration is at most 10^p.
double modifyMaxValue(double totalFrames, int durationOfFile);

} // namespace enctext
