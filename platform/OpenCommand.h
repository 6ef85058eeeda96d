#pragma once

#include <QString>

#include <functional>

class QObject;

// The desktop's open command (xdg-open), launched with exactly one argument and never
// waited for. Tests put a recorder in its place.
namespace opencmd {

// Launches the open command; false when it could not be started.
bool launch(const QString &argument);

// Launches the open command as a child of ours and tells `done`, on the main thread, whether
// it worked: false when it could not start or ended with a failure status. It is still
// never waited for; `done` does not run if `context` goes first.
void open(const QString &argument, QObject *context, const std::function<void(bool)> &done);

QString program();
// An empty text restores "xdg-open".
void setProgram(const QString &program);

} // namespace opencmd
