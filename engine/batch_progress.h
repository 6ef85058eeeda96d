#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the status line beside the progress bar says about a whole run: how far the batch
// is, how long it has taken and how long it may still take. Plain functions, no window.
namespace batch {

// Whole seconds of a duration text "HH:MM:SS" as the file list shows it; 0 when unknown.
int durationSeconds(const QString &duration);

// The share of the batch done when file `index` (from 0) is `fileFraction` done. Files
// weigh by their durations; a file of unknown duration weighs as the mean of the known ones
// (all equal when none is known). In [0, 1].
double fraction(const QList<int> &durations, int index, double fileFraction);

// Seconds left at the speed so far; none until enough is done to tell.
std::optional<qint64> secondsLeft(qint64 elapsedSeconds, double fraction);

// "1:12", "12:05", "1:02:03".
QString formatTime(qint64 seconds);

// "File 3 of 7 · 42 % of the batch · 1:12 elapsed · about 1:40 left" (no "left" part
// until it can be told).
QString runningText(int fileNumber, int fileCount, double fraction, qint64 elapsedSeconds);

// How a run ended: "7 converted, 1 failed, 0 stopped · 4:31".
struct Outcome {
    int converted = 0;
    int failed = 0;
    int stopped = 0;
};
// Counts the statuses of the run's files: "finished" converted, "failed" failed, anything
// else (stopped, or never started because of a stop) stopped.
Outcome outcome(const QStringList &statuses);
QString doneText(const Outcome &outcome, qint64 elapsedSeconds);

} // namespace batch
