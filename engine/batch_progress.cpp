/*
 * Turns per-file durations and the current file's progress into a share of the batch, an estimate
 * of the time left and the status-line texts. durationSeconds feeds fraction, fraction feeds
 * runningText and secondsLeft, and outcome feeds doneText once the run ends.
 */
#include "engine/batch_progress.h"

#include <algorithm>
#include <cmath>

namespace batch {

// "01:02:03" gives 3723; "1:02" (only two fields), "a:00:00" or any negative field give 0.
int durationSeconds(const QString &duration) {
    const QStringList fields = duration.split(':');
    if (fields.size() != 3)
        return 0;
    int total = 0;
    for (const QString &field : fields) {
        bool ok = false;
        const int value = field.toInt(&ok);
        if (!ok || value < 0)
            return 0;
        total = total * 60 + value;
    }
    return total;
}

double fraction(const QList<int> &durations, int index, double fileFraction) {
    if (durations.isEmpty())
        return 0.0;
    double known = 0.0;
    int knownCount = 0;
    for (const int d : durations) {
        if (d > 0) {
            known += d;
            ++knownCount;
        }
    }
    // Example: durations {60, 0, 120}, index 1, fileFraction 0.5: the mean is 90, the weights are
    // 60, 90 and 120, the total is 270, done is 60 + 45 = 105, and the share is about 0.39. Every
    // weight is positive, so total is never 0 for a non-empty list.
    const double unknownWeight = knownCount > 0 ? known / knownCount : 1.0;
    const auto weight = [&](int d) {
        return d > 0 ? double(d) : unknownWeight;
    };
    double total = 0.0;
    double done = 0.0;
    for (qsizetype i = 0; i < durations.size(); ++i) {
        total += weight(durations[i]);
        if (i < index)
            done += weight(durations[i]);
    }
    // An index past the end has already counted every file and gives 1; a negative index counts
    // none.
    if (index >= 0 && index < durations.size()) {
        const double f = std::isfinite(fileFraction) ? std::clamp(fileFraction, 0.0, 1.0) : 0.0;
        done += weight(durations[index]) * f;
    }
    return std::clamp(done / total, 0.0, 1.0);
}

std::optional<qint64> secondsLeft(qint64 elapsedSeconds, double fraction) {
    // Too early, the speed says nothing yet.
    if (elapsedSeconds < 3 || !(fraction >= 0.01) || fraction > 1.0)
        return std::nullopt;
    // 60 s elapsed at 0.25 done gives 60 * 0.75 / 0.25 = 180 s; the negated test before this also
    // turns away a NaN fraction.
    return std::llround(double(elapsedSeconds) * (1.0 - fraction) / fraction);
}

// 3723 gives "1:02:03", 725 gives "12:05", and a negative count gives "0:00".
QString formatTime(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString runningText(int fileNumber, int fileCount, double fraction, qint64 elapsedSeconds) {
    // Rounded down: 100 % only once every file has ended.
    const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    QString text = QStringLiteral("File %1 of %2 · %3 % of the batch · %4 elapsed")
                       .arg(fileNumber)
                       .arg(fileCount)
                       .arg(percent)
                       .arg(formatTime(elapsedSeconds));
    if (const auto left = secondsLeft(elapsedSeconds, fraction))
        text += QStringLiteral(" · about %1 left").arg(formatTime(*left));
    return text;
}

// An empty or unknown status counts as stopped.
Outcome outcome(const QStringList &statuses) {
    Outcome o;
    for (const QString &status : statuses) {
        if (status == QLatin1String("finished"))
            ++o.converted;
        else if (status == QLatin1String("failed"))
            ++o.failed;
        else
            ++o.stopped;
    }
    return o;
}

QString doneText(const Outcome &o, qint64 elapsedSeconds) {
    return QStringLiteral("%1 converted, %2 failed, %3 stopped · %4")
        .arg(o.converted)
        .arg(o.failed)
        .arg(o.stopped)
        .arg(formatTime(elapsedSeconds));
}

} // namespace batch
