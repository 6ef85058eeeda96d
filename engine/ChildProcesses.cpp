/*
 * Keeps the window's child QProcess objects in `live` from start until ended removes them. start
 * first connects each child's output, finish and failed-start signals to the caller's handlers,
 * then its own bookkeeping, so the handlers see the child before it is forgotten. ended deletes
 * the child later and emits allEnded once the set is empty.
 */
#include "engine/ChildProcesses.h"

ChildProcesses::ChildProcesses(QObject *parent) : QObject(parent) {}

ChildProcesses::~ChildProcesses() {
    for (QProcess *child : std::as_const(live)) {
        // Disconnecting first keeps this kill from reaching ended or any handler while this object
        // is being destroyed.
        child->disconnect(this);
        child->kill();
    }
}

QProcess *ChildProcesses::start(const QString &program, const QStringList &arguments, Output output,
                                const Handlers &handlers) {
    auto *process = new QProcess(this);
    if (output == Output::Merged) {
        process->setProcessChannelMode(QProcess::MergedChannels);
        connect(process, &QProcess::readyRead, this,
                [process, read = handlers.readyRead] { read(process); });
    } else {
        process->setStandardOutputFile(QProcess::nullDevice());
        connect(process, &QProcess::readyReadStandardError, this,
                [process, read = handlers.readyRead] { read(process); });
    }
    connect(process, &QProcess::finished, this,
            [process, finished = handlers.finished](int code, QProcess::ExitStatus status) {
                finished(process, code, status);
            });
    connect(
        process, &QProcess::errorOccurred, this,
        [process, failed = handlers.failedToStart](QProcess::ProcessError error) {
            // Only a failed launch is reported here; a crash also ends in finished.
            if (error == QProcess::FailedToStart)
                failed(process);
        },
        Qt::QueuedConnection);
    // Connected after the handlers, so that they see the child before it is forgotten.
    live.insert(process);
    connect(process, &QProcess::finished, this, [this, process] { ended(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            ended(process);
    });
    process->start(program, arguments, QIODevice::ReadOnly);
    return process;
}

void ChildProcesses::ended(QProcess *process) {
    // A second call, from a handler and then from the own connection, finds the child already gone
    // and does nothing.
    if (!live.remove(process))
        return;
    process->deleteLater();
    if (live.isEmpty())
        emit allEnded();
}

void ChildProcesses::killAll(QProcess *except) {
    for (QProcess *child : std::as_const(live)) {
        if (child != except)
            child->kill();
    }
}
