// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filesys.h"

#include <QString>

class QUrl;

// True when the path exists and is a folder.
bool IsExistingFolder(const QString& path);
bool IsExistingFolder(const QByteArray& nativePath);
// True when the path exists and is not a folder.
bool IsExistingFile(const QString& path);
bool IsExistingFile(const QByteArray& nativePath);
// The text before its first NUL, or all of it.
QString CutAtNul(const QString& text);
// The bytes of a local file URL's path, taken from its percent-encoding: toLocalFile()
// would turn a byte that is not valid UTF-8 into U+FFFD and name another file.
QByteArray LocalFileBytes(const QUrl& url);
