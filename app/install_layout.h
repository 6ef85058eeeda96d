#pragma once

#include <QIcon>
#include <QString>

// Where the application's parts are, built or installed, and the name the desktop knows it by.

// The id of the desktop entry, the icon and the metainfo.
QString desktopId();

// The application's icon: the icon theme's, else the sizes built into the executable.
QIcon applicationIcon();

// The folder holding the encoder for an executable in executableFolder: resources/ beside it
// (a build tree), else the private program folder at its installed place relative to it
// (bin/ and libexec/tovaline/ under one prefix), so another prefix or a staging DESTDIR work
// as well. When neither exists, the one beside it.
QString resourceFolder(const QString &executableFolder);
// The same for the running executable.
QString resourceFolder();

// The folder holding the user guide, found the same way: resources/help/ beside the
// executable, else share/tovaline/help/ under its prefix.
QString helpFolder(const QString &executableFolder);
QString helpFolder();
