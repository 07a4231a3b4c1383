// SPDX-License-Identifier: GPL-3.0-or-later
#include "paths.h"

#include <QFile>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {
bool StatPath(const QByteArray& native, struct stat& st) {
    // st is filled in only when this returns true.
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0;
}
} // namespace

bool IsExistingFile(const QByteArray& nativePath) {
    struct stat st;
    // stat follows symbolic links, so a dangling one counts as absent. FIFOs and devices count as
    // files here.
    return StatPath(nativePath, st) && !S_ISDIR(st.st_mode);
}

bool IsExistingFile(const QString& path) { return IsExistingFile(NativePath(path)); }

QByteArray LocalFileBytes(const QUrl& url) {
    // The fully encoded path is pure ASCII, so toLatin1 loses nothing; "%FF" becomes the single
    // byte 0xFF.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QString ProgramPath() {
    char real[PATH_MAX];
    if (!::realpath("/proc/self/exe", real)) return {};
    const QString path = QFile::decodeName(real);
    return QFile::encodeName(path) == QByteArray(real) ? path : QString();
}
