// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

// Removes every double quote; a non-empty result with no "/" is taken as a name in
// programFolder, which gets put in front with one "/".
void TidyCmdPath(QString& path, const QString& programFolder);

// The file named on the checker's command line: the arguments after the program name,
// joined by single spaces, trimmed, then tidied with TidyCmdPath. Empty when none.
QString CommandLinePath(const QStringList& args, const QString& programFolder);

// The file to hash, from argv[1..] as raw bytes. A single argument that names an existing
// entry as given (relative names from workingDir) is that name, byte for byte: a file
// manager hands each name over whole, and quotes, blanks at either end, line breaks and
// bytes that are not UTF-8 are all part of it. Otherwise CommandLinePath decides, so a
// path quoted by hand inside one argument, one split at its blanks, or a bare name from
// programFolder still opens; but a relative name that names nothing in programFolder
// (one with a "/", or a bare one not there) is taken from workingDir, so a name typed
// wrong shows as the path the user typed.
QByteArray ResolveCommandLineFile(const QByteArrayList& arguments, const QByteArray& workingDir,
                                  const QString& programFolder);
// The same, with relative names taken from the process's working folder.
QByteArray ResolveCommandLineFile(const QByteArrayList& arguments, const QString& programFolder);
