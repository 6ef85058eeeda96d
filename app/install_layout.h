#pragma once

#include <QIcon>
#include <QString>

// Where the application's parts are, built or installed, and the name the desktop knows it by.

// The id of the desktop entry, the icon and the metainfo.
QString desktopId();

// The application's icon: the icon theme's, else the sizes built into the executable.
QIcon applicationIcon();

// The folder holding the encoder and the user guide for an executable in executableFolder:
// resources/ beside it (a build tree), else the installed folder at the same place relative
// to it (bin/ and lib/tovaline/resources/ under one prefix), so another prefix or a staging
// DESTDIR work as well. When neither exists, the one beside it.
QString resourceFolder(const QString &executableFolder);
// The same for the running executable.
QString resourceFolder();
