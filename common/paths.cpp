// SPDX-License-Identifier: GPL-3.0-or-later
#include "paths.h"

#include <QUrl>

#include <sys/stat.h>

namespace {
// Sorts paths into folders and everything else that exists, and holds small text and URL
// conversions. stat follows symlinks, so a link counts as its target, and a dangling link or empty
// path is neither.
bool StatPath(const QByteArray& native, struct stat& st) {
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0;
}
} // namespace

bool IsExistingFolder(const QByteArray& nativePath) {
    struct stat st;
    return StatPath(nativePath, st) && S_ISDIR(st.st_mode);
}

bool IsExistingFile(const QByteArray& nativePath) {
    struct stat st;
    return StatPath(nativePath, st) && !S_ISDIR(st.st_mode);
}

bool IsExistingFolder(const QString& path) { return IsExistingFolder(NativePath(path)); }
bool IsExistingFile(const QString& path) { return IsExistingFile(NativePath(path)); }

QString CutAtNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QByteArray LocalFileBytes(const QUrl& url) {
    // The encoded path is plain ASCII, so toLatin1 loses nothing: "%B0%A1" becomes the bytes B0
    // A1.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}
