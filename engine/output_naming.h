#pragma once

#include <QDateTime>
#include <QString>

// Makes "Converted Files" in the home folder unless an entry of that name is there
// already; answers its path with a final "/".
QString createFileDirectory(const QString &homeDirectory);

// year-month-day-hour-minute-second, two digits each but the year: 2026-12-06-03-19-10.
QString FormatDateTime(const QDateTime &when);

// folder + base name + "@" + stamp + suffix, the stamp taken from the clock now. When a
// file of that name exists, "-2", "-3", ... goes before the suffix: the first free name,
// so that no earlier output is ever overwritten. The name is reserved by creating it
// empty (unless the folder cannot hold it); the encoder writes over such an empty file
// only. A base name too long for a 255-byte file name is cut at a character.
QString appendPath(const QString &inputPath, const QString &suffix, const QString &folder);
