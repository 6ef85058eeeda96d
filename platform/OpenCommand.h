#pragma once

#include <QString>

// The desktop's open command (xdg-open), launched with exactly one argument and never
// waited for. Tests put a recorder in its place.
namespace opencmd {

// Launches the open command; false when it could not be started.
bool launch(const QString &argument);

QString program();
// An empty text restores "xdg-open".
void setProgram(const QString &program);

} // namespace opencmd
