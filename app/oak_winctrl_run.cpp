// The conversion run: Encode, Stop, and one encoder child per listed file in turn, with
// the argument list and output name of each from what the controls show.
#include "app/BatchStatusLine.h"
#include "app/oak_winctrl.h"
#include "encoder/protocol.h"
#include "engine/batch_progress.h"
#include "engine/output_naming.h"
#include "filelist/FileTableModel.h"
#include "platform/DesktopNotifier.h"
#include "platform/Dialogs.h"
#include "platform/Preferences.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {
const QString Converting = QStringLiteral("converting");
const QString Finished = QStringLiteral("finished");
const QString Failed = QStringLiteral("failed");
const QString Stopped = QStringLiteral("stopped");
const QString StoppedNothingKept = QStringLiteral("stopped, nothing kept");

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

int oak_winctrl::isFormatMatch() const {
    if (!presetNamed(button_setting->currentText()).isVideo())
        return 0;
    int count = 0;
    for (const MediaFilePtr &file : mediaFiles) {
        const QString extension = '.' + file->fullPath().section('.', -1);
        if (extension == QLatin1String(".mp3") || extension == QLatin1String(".aac") ||
            extension == QLatin1String(".wma"))
            ++count;
    }
    return count;
}

void oak_winctrl::runFFMPEG() {
    if (const int n = isFormatMatch(); n != 0) {
        const QString message =
            n == 1 ? QStringLiteral("There is %1 audio file in the file list.You can't convert a "
                                    "audio file to a video file!")
                   : QStringLiteral("There are %1 audio file in the file list.You can't convert a "
                                    "audio file to a video file!");
        dialogs::runAlertPanel(this, QStringLiteral("WRONG!"), message.arg(n));
        return;
    }
    if (mediaFiles.isEmpty() || !beNotRunning)
        return;
    beNotRunning = 0;
    button_encode->setEnabled(false);
    button_stop->setEnabled(true);
    establishTaskArray();
    QList<int> durations;
    for (const MediaFilePtr &file : std::as_const(trueTaskArray))
        durations << batch::durationSeconds(file->duration());
    batchStatus->runStarted(durations);
    startFile(true);
}

void oak_winctrl::establishTaskArray() {
    taskOrder = 0;
    trueTaskArray = mediaFiles;
    taskNumber = static_cast<int>(trueTaskArray.size());
}

void oak_winctrl::startFile(bool runStart) {
    currentRecord = trueTaskArray[taskOrder];
    file_save = appendPath(currentRecord->fullPath(), parseFileFormat());
    currentRecord->setOutputPath(file_save);
    establishArguments();
    changeStatus(currentRecord, Converting);
    if (runStart) {
        const PresetDescription &preset = presetNamed(button_setting->currentText());
        if (const QStringList *values = customArray(preset.customKey))
            rememberChoice(*values, preset.customKey);
    }
    stopRequested = false;
    stopKilled = false;
    failReason.clear();
    outputTail.clear();
    batchStatus->fileStarted(taskOrder);
    // The row being converted stays in view, however long the list.
    if (const qsizetype row = mediaFiles.indexOf(currentRecord); row >= 0)
        tableView->scrollTo(tableModel->index(static_cast<int>(row), 0));
    launchEncoder();
    ++taskOrder;
}

void oak_winctrl::launchEncoder() {
    ffmpeg = children.start(realExecPath, arguArray, ChildProcesses::Output::Merged,
                            {[this](QProcess *process) { readPipe(process); },
                             [this](QProcess *process, int code, QProcess::ExitStatus status) {
                                 encoderEnded(process, code, status);
                             },
                             [this](QProcess *process) {
                                 encoderFailedToStart(process);
                             }});
}

void oak_winctrl::stopFFMPEG() {
    // A child whose start has not been reported yet (QProcess::Starting) is running all the
    // same: it is stopped too, or the run would go on after Stop.
    if (!ffmpeg || ffmpeg->state() == QProcess::NotRunning)
        return;
    taskOrder = taskNumber;
    const bool firstRequest = !stopRequested;
    stopRequested = true;
    ffmpeg->terminate();
    if (!firstRequest)
        return;
    // An encoder that does not end when asked is killed: Stop always ends the run.
    QPointer<QProcess> process(ffmpeg);
    QTimer::singleShot(stopTimeoutMs, this, [this, process] {
        if (process && process == ffmpeg && process->state() != QProcess::NotRunning) {
            stopKilled = true;
            process->kill();
        }
    });
}

void oak_winctrl::encoderEnded(QProcess *process, int exitCode, QProcess::ExitStatus exitStatus) {
    if (process != ffmpeg)
        return;
    ffmpeg = nullptr;
    children.ended(process);

    const MediaFilePtr ended = currentRecord;
    const bool died = exitStatus == QProcess::CrashExit;
    QString status = Failed;
    QString detail;
    if (!failReason.isEmpty()) {
        detail = failReason;
    } else if (!died && exitCode == protocol::ExitDone) {
        // Success is a file that holds something.
        if (QFileInfo(file_save).size() > 0)
            status = Finished;
        else
            detail = QStringLiteral("The encoder wrote no output file.");
    } else if (stopRequested) {
        status = Stopped;
    } else if (!died &&
               (exitCode == protocol::ExitOutputTaken || exitCode == protocol::ExitDiskFull)) {
        detail = lastLine(outputTail);
        if (detail.isEmpty() && exitCode == protocol::ExitDiskFull)
            detail = QStringLiteral("Error: the disk is full");
    } else {
        detail = lastLines(outputTail);
    }
    if (status == Failed && detail.isEmpty())
        detail = died ? QStringLiteral("The encoder crashed.")
                      : QStringLiteral("The encoder ended with status %1.").arg(exitCode);
    removeBrokenOutput(status, died || stopKilled || !failReason.isEmpty(), died ? -1 : exitCode);
    // A stop that left no file says so: "stopped" alone promises the part made so far.
    if (status == Stopped && !QFileInfo(file_save).isFile())
        status = StoppedNothingKept;
    progress.resetForNextFile();
    outputTail.clear();

    if (taskOrder >= taskNumber) {
        endRun(ended, status, detail);
        return;
    }
    button_encode->setEnabled(false);
    button_stop->setEnabled(true);
    changeStatus(ended, status, detail);
    arguArray.clear();
    startFile(false);
}

void oak_winctrl::encoderFailedToStart(QProcess *process) {
    if (process != ffmpeg)
        return;
    ffmpeg = nullptr;
    children.ended(process);
    progress.resetForNextFile();
    removeBrokenOutput(Failed, false, -1);
    endRun(currentRecord, Failed,
           QStringLiteral("The encoder %1 could not be started.").arg(realExecPath));
    dialogs::runAlertPanel(this, QStringLiteral("Sorry!"),
                           QStringLiteral("The encoder could not be started."));
}

void oak_winctrl::removeBrokenOutput(const QString &status, bool encoderDied, int exitCode) {
    // A result stays, and so does a file the encoder refused to touch as not its own.
    if (status == Finished || exitCode == protocol::ExitOutputTaken)
        return;
    const QFileInfo output(file_save);
    if (!output.isFile())
        return;
    // An encoder that died (or was killed) left whatever it was writing unfinished; one that
    // ended by itself removed what was broken, and a stopped partial that holds something
    // plays. An empty file is only the name's reservation.
    if (encoderDied || output.size() == 0)
        QFile::remove(file_save);
}

void oak_winctrl::endRun(const MediaFilePtr &ended, const QString &status, const QString &detail) {
    beNotRunning = 1;
    taskNumber = 0;
    button_stop->setEnabled(false);
    button_encode->setEnabled(true);
    changeStatus(ended, status, detail);
    QStringList statuses;
    for (const MediaFilePtr &file : std::as_const(trueTaskArray))
        statuses << file->status();
    const QString done = batchStatus->runEnded(statuses);
    // Someone working in another window learns that the run is over.
    if (!isActiveWindow())
        notifier::notify(QStringLiteral("Conversion finished"), done);
    arguArray.clear();
    trueTaskArray.clear();
    currentRecord.reset();
    setIndicatorValue(0.0);
}

void oak_winctrl::changeStatus(const MediaFilePtr &record, const QString &status,
                               const QString &detail) {
    // The very record the run started, and only while it is still listed.
    const qsizetype row = mediaFiles.indexOf(record);
    if (row < 0)
        return;
    record->setStatus(status);
    record->setStatusDetail(detail);
    tableModel->rowChanged(static_cast<int>(row));
}

QString oak_winctrl::parseFileFormat() const {
    return ::parseFileFormat(button_setting->currentText());
}

ControlValues oak_winctrl::controlValues() const {
    // "Custom Size" shows while its dialog is open, and a file may start meanwhile: it gets
    // the size shown before.
    QString frameSize = button_size->currentText();
    if (frameSize == QLatin1String("Custom Size"))
        frameSize = sizeBeforeCustom;
    return {button_setting->currentText(), button_channel->currentText(),
            button_fps->currentText(),     frameSize,
            text_abitrate->text(),         text_asrate->text(),
            text_vbitrate->text()};
}

void oak_winctrl::establishArguments() {
    arguArray = ::establishArguments(controlValues(), currentRecord->fullPath(), file_save, *this);
}

QString oak_winctrl::appendPath(const QString &path, const QString &suffix) const {
    return ::appendPath(path, suffix, outputFolder());
}
