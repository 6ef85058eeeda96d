#pragma once

#include <QString>

#include <functional>

class QObject;

// Shows a file in the desktop's file manager: its folder opened with the file selected
// where the file manager offers that on the session bus (org.freedesktop.FileManager1),
// else the folder through the open command. Never waits for either; a file manager that
// does not answer within a couple of seconds counts as none. `failed` runs when neither
// could show it (not if `context` goes first).
namespace showinfolder {

void show(const QString &file, QObject *context, const std::function<void()> &failed);

} // namespace showinfolder
