#pragma once

#include <QString>

// Shows a file in the desktop's file manager: its folder opened with the file selected
// where the file manager offers that on the session bus (org.freedesktop.FileManager1),
// else the folder through the open command. Never waits for either.
namespace showinfolder {

void show(const QString &file);

} // namespace showinfolder
