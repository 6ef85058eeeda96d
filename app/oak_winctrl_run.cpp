// The conversion run: Encode, Stop, and one encoder child per listed file in turn, with
// the argument list and output name of each from what the controls show.
#include "app/BatchStatusLine.h"
#include "app/oak_winctrl.h"
#include "engine/batch_progress.h"
#include "engine/output_naming.h"
#include "filelist/FileTableModel.h"
#include "platform/DesktopNotifier.h"
#include "platform/Dialogs.h"
#include "platform/Preferences.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {
// Status text a file gets when its encoder is launched; every other status comes from the
// conversion's verdict.
const QString Converting = QStringLiteral("converting");
} // namespace

// Counts listed files whose text after the last dot is mp3, aac or wma, and only under a video
// preset; any other preset gives 0. A path without a dot yields the whole path as its section,
// which matches none. Example: a video preset and files a.mp3, b.avi and c.wma give 2.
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
    // The audio check comes before the others, so its alert shows even with an empty list or while
    // a run is going on.
    if (const int n = isFormatMatch(); n != 0) {
        const QString message =
            n == 1 ? QStringLiteral("There is %1 audio file in the file list.You can't convert a "
                                    "audio file to a video file!")
                   : QStringLiteral("There are %1 audio file in the file list.You can't convert a "
                                    "audio file to a video file!");
        dialogs::runAlertPanel(this, QStringLiteral("WRONG!"), message.arg(n));
        return;
    }
    // beNotRunning is 0 for the length of a run, so a second Encode press does nothing.
    if (mediaFiles.isEmpty() || !beNotRunning)
        return;
    beNotRunning = 0;
    button_encode->setEnabled(false);
    button_stop->setEnabled(true);
    // The run works on a snapshot of the list, so files added or removed meanwhile do not change
    // the queue; the durations come from that same snapshot.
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

// Builds the output name, the Conversion and the argument list for trueTaskArray[taskOrder], then
// launches it. The Conversion must exist before establishArguments, which reads its record and
// output. taskOrder is raised only after the launch, so during a file it already names the next
// one: with three files it reads 1 while the first converts and 3 while the last does.
void oak_winctrl::startFile(bool runStart) {
    const MediaFilePtr record = trueTaskArray[taskOrder];
    const QString output = appendPath(record->fullPath(), parseFileFormat());
    record->setOutputPath(output);
    // How the encoder's text is read is fixed here, with its arguments.
    conversion =
        std::make_unique<Conversion>(record, output, parseFileFormat(), button_fps->currentText());
    establishArguments();
    changeStatus(record, Converting);
    // Only the first file of a run stores the custom preset's values.
    if (runStart) {
        const PresetDescription &preset = presetNamed(button_setting->currentText());
        if (const QStringList *values = customArray(preset.customKey))
            rememberChoice(*values, preset.customKey);
    }
    batchStatus->fileStarted(taskOrder);
    // The row being converted stays in view, however long the list.
    if (const qsizetype row = mediaFiles.indexOf(record); row >= 0)
        tableView->scrollTo(tableModel->index(static_cast<int>(row), 0));
    launchEncoder();
    ++taskOrder;
}

// Each callback goes to a handler that returns at once unless its process is the one ffmpeg()
// returns, so signals from any other child are ignored.
void oak_winctrl::launchEncoder() {
    conversion->start(children, realExecPath, arguArray,
                      {[this](QProcess *process) { readPipe(process); },
                       [this](QProcess *process, int code, QProcess::ExitStatus status) {
                           encoderEnded(process, code, status);
                       },
                       [this](QProcess *process) {
                           encoderFailedToStart(process);
                       }});
}

// Setting taskOrder to taskNumber makes encoderEnded take the end-of-run branch when the stopped
// child exits, instead of starting the next file.
void oak_winctrl::stopFFMPEG() {
    if (!conversion || !conversion->isRunning())
        return;
    taskOrder = taskNumber;
    conversion->stop(stopTimeoutMs);
}

void oak_winctrl::encoderEnded(QProcess *process, int exitCode, QProcess::ExitStatus exitStatus) {
    if (!process || process != ffmpeg())
        return;
    // Verdict and record are taken out before the reset, which destroys the Conversion that holds
    // them.
    const Conversion::Verdict verdict = conversion->ended(exitCode, exitStatus);
    const MediaFilePtr ended = conversion->record();
    conversion.reset();

    // Reached after the last file or after Stop. Otherwise the ended file gets its verdict, and
    // the next one starts with a freshly built argument list.
    if (taskOrder >= taskNumber) {
        endRun(ended, verdict);
        return;
    }
    button_encode->setEnabled(false);
    button_stop->setEnabled(true);
    changeStatus(ended, verdict.status, verdict.detail);
    arguArray.clear();
    startFile(false);
}

void oak_winctrl::encoderFailedToStart(QProcess *process) {
    if (!process || process != ffmpeg())
        return;
    // A child that cannot be started ends the whole run, not only this file; the remaining files
    // are not tried.
    const Conversion::Verdict verdict = conversion->failedToStart(realExecPath);
    const MediaFilePtr ended = conversion->record();
    conversion.reset();
    endRun(ended, verdict);
    dialogs::runAlertPanel(this, QStringLiteral("Sorry!"),
                           QStringLiteral("The encoder could not be started."));
}

// Setting beNotRunning back to 1 lets Encode start a new run. Statuses are gathered from
// trueTaskArray before it is cleared, and they already include the final status set just above.
void oak_winctrl::endRun(const MediaFilePtr &ended, const Conversion::Verdict &verdict) {
    beNotRunning = 1;
    taskNumber = 0;
    button_stop->setEnabled(false);
    button_encode->setEnabled(true);
    changeStatus(ended, verdict.status, verdict.detail);
    QStringList statuses;
    for (const MediaFilePtr &file : std::as_const(trueTaskArray))
        statuses << file->status();
    const QString done = batchStatus->runEnded(statuses);
    // Someone working in another window learns that the run is over.
    if (!isActiveWindow())
        notifier::notify(QStringLiteral("Conversion finished"), done);
    arguArray.clear();
    trueTaskArray.clear();
    // Also empties the bar, through applyIndicator.
    setIndicatorValue(0.0);
}

void oak_winctrl::changeStatus(const MediaFilePtr &record, const QString &status,
                               const QString &detail) {
    // The very record the run started, and only while it is still listed.
    const qsizetype row = mediaFiles.indexOf(record);
    // A file removed from the list during the run is neither updated nor redrawn.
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

// Needs a live conversion: the input path comes from its record and the output path from it.
void oak_winctrl::establishArguments() {
    arguArray = ::establishArguments(controlValues(), conversion->record()->fullPath(),
                                     conversion->output(), *this);
}

// The folder from outputFolder() is passed along with the path and suffix.
QString oak_winctrl::appendPath(const QString &path, const QString &suffix) const {
    return ::appendPath(path, suffix, outputFolder());
}
