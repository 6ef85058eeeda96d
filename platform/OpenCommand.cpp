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

bool launch(const QString &argument) {
    // Detached: the child is not ours to wait for, and it is reaped by the system.
    return QProcess::startDetached(program(), {argument});
}

} // namespace opencmd
