#pragma once

#include <QString>
#include <QStringList>

// Which of the paths named directly (not found inside a folder) are kept besides folders:
// only media files (a drop), or every one (files named on the command line).
enum class NamedPaths { MediaOnly, All };

// The media files among paths: files with one of the extensions (any letter case), and
// inside folders, searched through, those files in name order. Each real folder is followed
// once and each real file listed once, however many links lead to them. What cannot be a
// media file we could read (a named pipe or a device, a link that leads nowhere, a folder
// that cannot be listed) is kept where it stands, so that it is refused with its reason
// instead of being left out without a word; anything else is left out.
QStringList collectMediaPaths(const QStringList &paths, const QStringList &extensions,
                              NamedPaths named = NamedPaths::MediaOnly);

// Why a path cannot be probed at all, in words that follow "The PATH ": "is a named pipe, not
// a regular file", "cannot be read: permission denied". Empty when it is a regular file we
// can read.
QString unreadableReason(const QString &path);
