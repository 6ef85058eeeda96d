/*
 * Reads fields out of the encoder's raw text. Chunks are forced to ASCII, marks are counted to
 * tell when a description is complete, and the duration word is found and cut to HH:MM:SS.
 * Progress fields are pulled from single chunks. Every number goes through readNumber, so odd text
 * reads as 0 instead of failing.
 */
#include "engine/text_rules.h"

#include "encoder/protocol.h"

#include <QStringList>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace enctext {

namespace {

QByteArrayView view(std::string_view text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QByteArray toAscii(QByteArrayView chunk) {
    QByteArray out(chunk.data(), chunk.size());
    for (char &c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0 || u > 0x7f)
            c = '?';
    }
    return out;
}

int getOccurenceTimes(QByteArrayView text, char c) {
    int n = 0;
    for (const char ch : text)
        n += ch == c ? 1 : 0;
    return n;
}

QByteArray durationWord(QByteArrayView collected) {
    const QByteArrayView marker = view(protocol::DurationMark);
    qsizetype start = 0;
    const qsizetype size = collected.size();
    // Two blanks in a row make an empty word, and a trailing blank makes a last, empty word at
    // start == size.
    while (start <= size) {
        qsizetype end = collected.indexOf(' ', start);
        if (end < 0)
            end = size;
        if (collected.sliced(start, end - start) == marker) {
            if (end >= size)
                return {}; // "Duration:" is the last word: nothing follows it
            const qsizetype next = end + 1;
            qsizetype nextEnd = collected.indexOf(' ', next);
            if (nextEnd < 0)
                nextEnd = size;
            return collected.sliced(next, nextEnd - next).toByteArray();
        }
        start = end + 1;
    }
    return {};
}

QString cutDuration(QByteArrayView word) {
    QByteArrayView w = word;
    if (const qsizetype comma = w.indexOf(','); comma >= 0)
        w = w.first(comma);
    if (const qsizetype dot = w.indexOf('.'); dot >= 0)
        w = w.first(dot);
    return QString::fromLatin1(w);
}

int durationSeconds(const QString &text) {
    static constexpr double weights[] = {3600.0, 60.0, 1.0};
    const QStringList fields = text.split(':');
    double sum = 0.0;
    for (qsizetype i = 0; i < fields.size() && i < 3; ++i) {
        const QByteArray field = fields[i].toLatin1();
        // "01:30:15" gives 3600 + 1800 + 15 = 5415; a field that is not a number reads 0, and
        // fields past the third are ignored.
        sum += std::trunc(readNumber(field)) * weights[i];
    }
    // Fields that read as opposite infinities, as in "1e999:-1e999", add up to NaN.
    if (std::isnan(sum))
        return 0;
    if (sum >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (sum <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(sum);
}

double readNumber(QByteArrayView text) {
    const char *p = text.data();
    const char *end = p + text.size();
    // Leading blanks are those the C locale's isspace accepts: space, and tab through carriage
    // return.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no sign of its own after the one read above
    if (p < end && (*p == '+' || *p == '-'))
        return 0.0;
    double value = 0.0;
    // from_chars reads the longest number at the start and stops there, so "120fps" gives 120.
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    // A value out of range reads as HUGE_VAL before the sign is applied.
    if (result.ec == std::errc::result_out_of_range)
        value = HUGE_VAL;
    return negative ? -value : value;
}

namespace {

std::optional<double> markedField(QByteArrayView chunk, QByteArrayView marker, char stop) {
    const qsizetype at = chunk.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    // A field of ten characters: what does not fit is dropped, and the walk never leaves
    // the chunk, whether or not the stop letter comes.
    char field[11] = {};
    int used = 0;
    // Blanks are skipped, so " 1 2 0" gathers "120"; the eleventh kept character and any after it
    // are dropped.
    for (qsizetype i = at + marker.size(); i < chunk.size() && chunk[i] != stop; ++i) {
        if (chunk[i] == ' ')
            continue;
        if (used < 10)
            field[used++] = chunk[i];
    }
    return readNumber(QByteArrayView(field, used));
}

} // namespace

std::optional<double> frameField(QByteArrayView chunk) {
    const auto value = markedField(chunk, view(protocol::FrameMark), protocol::FrameEnd);
    if (!value)
        return value;
    return std::trunc(*value);
}

std::optional<double> timeField(QByteArrayView chunk) {
    return markedField(chunk, view(protocol::TimeMark), protocol::TimeEnd);
}

double getTotalFrames(int seconds, const QString &frameRate) {
    // 90 seconds at "23.97" gives 2157.3; a rate text that is not a number gives 0.
    return static_cast<double>(seconds) * readNumber(frameRate.toLatin1());
}

double modifyMaxValue(double totalFrames, int durationOfFile) {
    int p = 0;
    const double duration = durationOfFile;
    for (;;) {
        // The loop stops at the first p where either bound holds: 2157.3 frames with 90 s stops at
        // p = 2 (90 <= 100) and gives 10; both 0 stop at p = 0 and give 0.1.
        const double bound = std::pow(10.0, p);
        if (totalFrames != 0.0 && totalFrames <= bound)
            break;
        if (duration <= bound)
            break;
        ++p;
    }
    return std::pow(10.0, p - 1);
}

} // namespace enctext
