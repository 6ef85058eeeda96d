#include "engine/Conversion.h"

#include "encoder/protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <utility>

namespace {
const QString Finished = QStringLiteral("finished");
const QString Failed = QStringLiteral("failed");
const QString Stopped = QStringLiteral("stopped");
const QString StoppedNothingKept = QStringLiteral("stopped, nothing kept");

// Enough of the encoder's last words to tell why a file failed.
constexpr qsizetype TailBytes = 4096;

// The encoder's last few lines, for the user to see why a file failed.
QString lastLines(const QByteArray &tail) {
    QStringList lines;
    const QList<QByteArray> raw = tail.split('\n');
    for (auto it = raw.crbegin(); it != raw.crend() && lines.size() < 6; ++it) {
        // Progress lines are rewritten in place with carriage returns: keep the last state.
        const QByteArray line = it->split('\r').last().trimmed();
        if (!line.isEmpty())
            lines.prepend(QString::fromLatin1(line));
    }
    return lines.join('\n');
}

// The encoder's one-line reason: the last line it wrote.
QString lastLine(const QByteArray &tail) {
    return lastLines(tail).section('\n', -1);
}
} // namespace

Conversion::Conversion(MediaFilePtr record, QString output, QString suffix, QString frameRate)
    : record_(std::move(record)), output_(std::move(output)), suffix_(std::move(suffix)),
      frameRate_(std::move(frameRate)) {
    stopTimer_.setSingleShot(true);
    QObject::connect(&stopTimer_, &QTimer::timeout, &stopTimer_, [this] {
        if (isRunning()) {
            stopKilled_ = true;
            process_->kill();
        }
    });
}

void Conversion::start(ChildProcesses &children, const QString &program,
                       const QStringList &arguments, const ChildProcesses::Handlers &handlers) {
    children_ = &children;
    process_ = children.start(program, arguments, ChildProcesses::Output::Merged, handlers);
}

void Conversion::stop(int timeoutMs) {
    // A child whose start has not been reported yet (QProcess::Starting) is running all the
    // same: it is stopped too, or the file would go on after Stop.
    if (!isRunning())
        return;
    const bool firstRequest = !stopRequested_;
    stopRequested_ = true;
    process_->terminate();
    if (firstRequest)
        stopTimer_.start(timeoutMs);
}

ProgressUpdate Conversion::read(QByteArrayView chunk) {
    if (!failReason_.isEmpty())
        return {}; // being ended: the rest is not read

    outputTail_ += chunk;
    if (outputTail_.size() > TailBytes)
        outputTail_.remove(0, outputTail_.size() - TailBytes);

    ProgressUpdate update = readProgressChunk(progress_, chunk, suffix_, frameRate_);
    if (update.tooMuchText) {
        // No encoder of ours writes this much: it is not going to say anything useful.
        failReason_ =
            QStringLiteral("The encoder wrote more text than it ever should; it was ended.");
        if (process_)
            process_->kill();
        return {};
    }
    return update;
}

Conversion::Verdict Conversion::ended(int exitCode, QProcess::ExitStatus exitStatus) {
    letGo();
    const bool died = exitStatus == QProcess::CrashExit;
    Verdict verdict{Failed, QString()};
    if (!failReason_.isEmpty()) {
        verdict.detail = failReason_;
    } else if (!died && exitCode == protocol::ExitDone) {
        // Success is a file that holds something.
        if (QFileInfo(output_).size() > 0)
            verdict.status = Finished;
        else
            verdict.detail = QStringLiteral("The encoder wrote no output file.");
    } else if (stopRequested_) {
        verdict.status = Stopped;
    } else if (!died &&
               (exitCode == protocol::ExitOutputTaken || exitCode == protocol::ExitDiskFull)) {
        verdict.detail = lastLine(outputTail_);
        if (verdict.detail.isEmpty() && exitCode == protocol::ExitDiskFull)
            verdict.detail = QStringLiteral("Error: the disk is full");
    } else {
        verdict.detail = lastLines(outputTail_);
    }
    if (verdict.status == Failed && verdict.detail.isEmpty())
        verdict.detail = died ? QStringLiteral("The encoder crashed.")
                              : QStringLiteral("The encoder ended with status %1.").arg(exitCode);
    removeBrokenOutput(verdict.status, died || stopKilled_ || !failReason_.isEmpty(),
                       died ? -1 : exitCode);
    // A stop that left no file says so: "stopped" alone promises the part made so far.
    if (verdict.status == Stopped && !QFileInfo(output_).isFile())
        verdict.status = StoppedNothingKept;
    return verdict;
}

Conversion::Verdict Conversion::failedToStart(const QString &program) {
    letGo();
    removeBrokenOutput(Failed, false, -1);
    return {Failed, QStringLiteral("The encoder %1 could not be started.").arg(program)};
}

void Conversion::letGo() {
    stopTimer_.stop();
    if (children_ && process_)
        children_->ended(process_);
    process_ = nullptr;
}

void Conversion::removeBrokenOutput(const QString &status, bool encoderDied, int exitCode) const {
    // A result stays, and so does a file the encoder refused to touch as not its own.
    if (status == Finished || exitCode == protocol::ExitOutputTaken)
        return;
    const QFileInfo output(output_);
    if (!output.isFile())
        return;
    // An encoder that died (or was killed) left whatever it was writing unfinished; one that
    // ended by itself removed what was broken, and a stopped partial that holds something
    // plays. An empty file is only the name's reservation.
    if (encoderDied || output.size() == 0)
        QFile::remove(output_);
}
