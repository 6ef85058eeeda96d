#include "platform/OpenCommand.h"

#include <QMutex>
#include <QProcess>

namespace opencmd {
namespace {
QMutex &guard() {
    static QMutex m;
    return m;
}
QString &programName() {
    static QString p;
    return p;
}
} // namespace

QString program() {
    QMutexLocker lock(&guard());
    return programName().isEmpty() ? QStringLiteral("xdg-open") : programName();
}

void setProgram(const QString &p) {
    QMutexLocker lock(&guard());
    programName() = p;
}

void open(const QString &argument, QObject *context, const std::function<void(bool)> &done) {
    // Not the context's child: a file manager that the command runs in the foreground
    // must not be killed with a window.
    auto *child = new QProcess;
    child->setStandardInputFile(QProcess::nullDevice());
    child->setStandardOutputFile(QProcess::nullDevice());
    child->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(child, &QProcess::finished, context,
                     [done](int code, QProcess::ExitStatus status) {
                         done(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(child, &QProcess::errorOccurred, context, [done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            done(false);
    });
    QObject::connect(child, &QProcess::finished, child, &QObject::deleteLater);
    QObject::connect(child, &QProcess::errorOccurred, child, [child](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            child->deleteLater();
    });
    child->start(program(), {argument});
}

bool launch(const QString &argument) {
    // Detached: the child is not ours to wait for, and it is reaped by the system.
    return QProcess::startDetached(program(), {argument});
}

} // namespace opencmd
