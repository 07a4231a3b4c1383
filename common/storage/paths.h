// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filesys.h"

#include <QString>

class QUrl;

// True when the path exists and is not a folder.
bool IsExistingFile(const QString& path);
bool IsExistingFile(const QByteArray& nativePath);
// The bytes of a local file URL's path, taken from its percent-encoding: toLocalFile()
// would turn a byte that is not valid UTF-8 into U+FFFD and name another file.
QByteArray LocalFileBytes(const QUrl& url);
// Real path of the running executable, asked afresh each time (it follows the file
// when the file is moved). Empty when it cannot be had (the file was deleted or
// replaced), or when it is not valid in the locale's encoding and so could not be
// written back exactly.
QString ProgramPath();
