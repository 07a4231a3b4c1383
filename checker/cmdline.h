#pragma once

#include <QString>
#include <QStringList>

// Removes every double quote; a result with no "/" gets programFolder and "/" in front.
void TidyCmdPath(QString& path, const QString& programFolder);
