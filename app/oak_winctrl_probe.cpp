// The duration probe: every added path is run through the encoder's "-i" in turn, and
// either listed with its duration or refused with an alert.
#include "app/oak_winctrl.h"
#include "engine/media_paths.h"
#include "platform/Dialogs.h"

#include <QPointer>
#include <QStatusBar>
#include <QTimer>

void oak_winctrl::startTask(const QString &path) {
    probeReader.reset();
    if (const QString why = unreadableReason(path); !why.isEmpty()) {
        // Nothing the encoder could read: refused for what it is, once the chain has counted
        // this path, and no probe is run.
        aTask = nullptr;
        QTimer::singleShot(0, this, [this, why] {
            if (!aTaskArray.isEmpty())
                refusePath(QStringLiteral("The %1 ") + why + '.');
        });
        return;
    }
    aTask = children.start(realExecPath, {QStringLiteral("-i"), path},
                           ChildProcesses::Output::ErrorOnly,
                           {[this](QProcess *process) { readPipe_(process); },
                            [this](QProcess *process, int, QProcess::ExitStatus) {
                                probeEndedWithoutVerdict(process);
                            },
                            [this](QProcess *process) {
                                probeFailedToStart(process);
                            }});
    // A probe that gives no verdict in time is ended and refused: the chain goes on.
    QPointer<QProcess> process(aTask);
    QTimer::singleShot(probeTimeoutMs, this, [this, process] {
        if (!process || process != aTask)
            return;
        process->kill();
        refusePath(QStringLiteral("The %1 could not be read in time."));
    });
}

void oak_winctrl::readPipe_(QProcess *process) {
    if (process != aTask)
        return;
    switch (probeReader.feed(process->readAllStandardError())) {
    case ProbeReader::Verdict::Pending:
        return;
    case ProbeReader::Verdict::Listed: {
        const QString duration = probeReader.duration();
        releaseProbe();
        addAFile(duration);
        moveChainOn();
        return;
    }
    case ProbeReader::Verdict::Refused:
        // A probe that floods its pipe would go on filling memory: it is ended.
        if (probeReader.flooded())
            process->kill();
        refusePath();
        return;
    }
}

void oak_winctrl::probeEndedWithoutVerdict(QProcess *process) {
    if (process != aTask)
        return;
    // Whatever the child wrote last may still bring the verdict.
    readPipe_(process);
    if (process == aTask)
        refusePath();
}

void oak_winctrl::refusePath(const QString &message) {
    const QString path = aTaskArray.value(_taskOrder - 1);
    // The verdict is given before the alert: text that arrives while it is open is not
    // this probe's any more.
    releaseProbe();
    alertFromEventLoop((message.isEmpty()
                            ? QStringLiteral("The %1's format not supported by the software!")
                            : message)
                           .arg(path),
                       [this] { moveChainOn(); });
}

void oak_winctrl::alertFromEventLoop(const QString &message, const std::function<void()> &then) {
    // Never inside a child's handler: the child may end and be deleted meanwhile, and Qt goes
    // on using it once the handler returns. The next step waits until the alert is dismissed.
    QTimer::singleShot(0, this, [this, message, then] {
        dialogs::runAlertPanel(this, QStringLiteral("Sorry!"), message, then);
    });
}

void oak_winctrl::releaseProbe() {
    // The child is left to end by itself; it is collected when it does. Whatever it still
    // writes is not kept.
    if (aTask)
        aTask->closeReadChannel(QProcess::StandardError);
    aTask = nullptr;
    probeReader.reset();
}

void oak_winctrl::moveChainOn() {
    if (_taskOrder < _taskNumber) {
        startTask(aTaskArray[_taskOrder]);
        ++_taskOrder;
    } else {
        aTaskArray.clear();
    }
    showProbeProgress();
}

void oak_winctrl::probeFailedToStart(QProcess *process) {
    if (process != aTask)
        return;
    // No path can be probed without the encoder: the chain ends, and it is said once.
    releaseProbe();
    alertFromEventLoop(
        QStringLiteral("The encoder %1 is missing or cannot be started: no file can be added.")
            .arg(realExecPath),
        [this] {
            aTaskArray.clear();
            _taskOrder = _taskNumber = 0;
            showProbeProgress();
        });
}

void oak_winctrl::showProbeProgress() {
    if (aTaskArray.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(
            QStringLiteral("Reading %1 of %2 \u2026").arg(_taskOrder).arg(_taskNumber));
}
