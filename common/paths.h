#pragma once

#include "filesys.h"

#include <QString>

// True when the path exists and is a folder.
bool IsExistingFolder(const QString& path);
// True when the path exists and is not a folder.
bool IsExistingFile(const QString& path);
// The text before its first NUL, or all of it.
QString CutAtNul(const QString& text);
