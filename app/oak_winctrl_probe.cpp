// The duration probe: every added path is run through the encoder's "-i" in turn, and
// either listed with its duration or refused with an alert.
#include "app/oak_winctrl.h"
#include "platform/Dialogs.h"

void oak_winctrl::startTask(const QString &path) {
    probeReader.reset();
    aTask = children.start(realExecPath, {QStringLiteral("-i"), path},
                           ChildProcesses::Output::ErrorOnly,
                           {[this](QProcess *process) { readPipe_(process); },
                            [this](QProcess *process, int, QProcess::ExitStatus) {
                                probeEndedWithoutVerdict(process);
                            },
                            [this](QProcess *process) {
                                probeEndedWithoutVerdict(process);
                            }});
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

void oak_winctrl::refusePath() {
    const QString path = aTaskArray.value(_taskOrder - 1);
    // The verdict is given before the alert: text that arrives while it is open is not
    // this probe's any more.
    releaseProbe();
    dialogs::runAlertPanel(
        this, QStringLiteral("Sorry!"),
        QStringLiteral("The %1's format not supported by the software!").arg(path));
    moveChainOn();
}

void oak_winctrl::releaseProbe() {
    // The child is left to end by itself; it is collected when it does.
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
}
