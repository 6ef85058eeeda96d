#pragma once

#include "engine/ChildProcesses.h"
#include "engine/progress_reader.h"
#include "filelist/MediaFile.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

// One file's conversion, from the encoder's start to the file's verdict: the encoder child,
// the reading of its text, the output path, the stop timer, the encoder's last words and
// why the file failed. How the text is read (output kind, frame rate) is fixed when the
// conversion is made: a preset chosen meanwhile is for the files still to come.
class Conversion {
public:
    // The status a file ends with, and why when it failed.
    struct Verdict {
        QString status;
        QString detail;
    };

    // suffix: the output kind (".mp4", ".mp3", ".aac"); frameRate: the frame-rate title the
    // file is converted at.
    Conversion(MediaFilePtr record, QString output, QString suffix, QString frameRate);

    // Starts the encoder as a child of `children`, whose events go to `handlers`.
    void start(ChildProcesses &children, const QString &program, const QStringList &arguments,
               const ChildProcesses::Handlers &handlers);
    // Follows a process started elsewhere (a benchmark hands it prepared text).
    void adopt(QProcess *process) { process_ = process; }

    // Asks the encoder to end; one still running `timeoutMs` after the first request is
    // killed, so that a stop always ends the file.
    void stop(int timeoutMs);

    // A chunk of the encoder's text: kept for the verdict and read for progress. An encoder
    // that floods is ended, and the rest of its text is not read.
    ProgressUpdate read(QByteArrayView chunk);

    // The encoder has ended: the file's verdict. A broken or empty output is removed; the
    // child is let go.
    Verdict ended(int exitCode, QProcess::ExitStatus exitStatus);
    // The encoder could not be started.
    Verdict failedToStart(const QString &program);

    // The encoder child while it is the conversion's; none once it has ended.
    QProcess *process() const { return process_; }
    // Its child has not ended: running, or still starting.
    bool isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }
    const MediaFilePtr &record() const { return record_; }
    const QString &output() const { return output_; }
    const ProgressState &progress() const { return progress_; }
    // Puts the reading back to an earlier state (a benchmark measures one chunk after a given
    // number of earlier ones).
    void setProgress(const ProgressState &state) { progress_ = state; }

private:
    void letGo();
    void removeBrokenOutput(const QString &status, bool encoderDied, int exitCode) const;

    MediaFilePtr record_;
    QString output_;
    QString suffix_;
    QString frameRate_;
    ChildProcesses *children_ = nullptr;
    QProcess *process_ = nullptr;
    ProgressState progress_;
    QByteArray outputTail_;      // the encoder's last words, shown when the file fails
    QString failReason_;         // set when the conversion itself ends a misbehaving encoder
    bool stopRequested_ = false; // Stop (or a refused preset) ended the file
    bool stopKilled_ = false;    // the encoder did not end after Stop and was killed
    QTimer stopTimer_;
};
