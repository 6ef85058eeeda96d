#pragma once

#include "engine/batch_progress.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>

// The line beside the progress bar that follows a whole run: "File 3 of 7 · 42 % of the
// batch · 1:12 elapsed · about 1:40 left", then how the run ended. Its text is redrawn
// twice a second at most, never per chunk of encoder output.
class BatchStatusLine : public QLabel {
    Q_OBJECT

public:
    explicit BatchStatusLine(QWidget *parent = nullptr);

    // A run starts over files of these durations (whole seconds, 0 when unknown).
    void runStarted(const QList<int> &durations);
    // File `index` (from 0) starts; it is done to `fraction` later.
    void fileStarted(int index);
    void setFileFraction(double fraction) { fileFraction = fraction; }
    // The run has ended with these statuses of its files; answers the text now shown.
    QString runEnded(const QStringList &statuses);

    // Redraws the running text now.
    void refresh();

private:
    qint64 elapsedSeconds() const;

    QTimer ticker;
    QDateTime started;
    QList<int> durations;
    int index = 0;
    double fileFraction = 0.0;
};
