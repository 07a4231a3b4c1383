#pragma once

#include <QString>
#include <QStringList>

// Removes every double quote; a non-empty result with no "/" is taken as a name in
// programFolder, which gets put in front with one "/".
void TidyCmdPath(QString& path, const QString& programFolder);

// The file named on the checker's command line: the arguments after the program name,
// joined by single spaces, trimmed, then tidied with TidyCmdPath. Empty when none.
QString CommandLinePath(const QStringList& args, const QString& programFolder);
