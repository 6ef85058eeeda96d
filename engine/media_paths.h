#pragma once

#include <QStringList>

// The media files among paths dropped on the window: files with one of the extensions (any
// letter case), and inside folders, searched through, those files in name order. Anything
// else is left out.
QStringList collectMediaPaths(const QStringList &paths, const QStringList &extensions);
