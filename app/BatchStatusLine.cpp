/*
 * Keeps a status label in step with a batch run. runStarted stores the file durations, records the
 * start time and starts a half-second timer, and fileStarted and each timer tick call refresh,
 * which builds the running text from batch::runningText and batch::fraction. runEnded stops the
 * timer, clears the durations and shows the done text.
 */
#include "app/BatchStatusLine.h"

#include "platform/Clock.h"

BatchStatusLine::BatchStatusLine(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("batchStatus"));
    setAccessibleName(QStringLiteral("Batch status"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    ticker.setInterval(500);
    connect(&ticker, &QTimer::timeout, this, &BatchStatusLine::refresh);
}

void BatchStatusLine::runStarted(const QList<int> &files) {
    durations = files;
    started = clock_seam::now();
    index = 0;
    fileFraction = 0.0;
    ticker.start();
}

void BatchStatusLine::fileStarted(int file) {
    index = file;
    fileFraction = 0.0;
    refresh();
}

void BatchStatusLine::refresh() {
    // Empty before runStarted and after runEnded, so a later fileStarted or refresh leaves the
    // done text in place.
    if (durations.isEmpty())
        return;
    setText(batch::runningText(index + 1, static_cast<int>(durations.size()),
                               batch::fraction(durations, index, fileFraction), elapsedSeconds()));
}

QString BatchStatusLine::runEnded(const QStringList &statuses) {
    ticker.stop();
    QString done = batch::doneText(batch::outcome(statuses), elapsedSeconds());
    durations.clear();
    setText(done);
    return done;
}

qint64 BatchStatusLine::elapsedSeconds() const {
    return started.isValid() ? std::max<qint64>(started.secsTo(clock_seam::now()), 0) : 0;
}
