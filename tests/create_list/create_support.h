// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Files by their bytes for the list tests: QFile would take a name that is not UTF-8 for
// another.

#include "byte_named_files.h"

#include <QByteArray>

using bytefiles::WriteFile;

// What the file holds, or "<none>" when it cannot be read.
inline QByteArray ReadFile(const QByteArray& path) {
    if (::access(path.constData(), R_OK) != 0) return "<none>";
    return QByteArray::fromStdString(bytefiles::ReadFile(path.toStdString()));
}
