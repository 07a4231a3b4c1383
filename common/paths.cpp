#include "paths.h"

#include <sys/stat.h>

namespace {
bool StatPath(const QString& path, struct stat& st) {
    const QByteArray native = NativePath(path);
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0;
}
} // namespace

bool IsExistingFolder(const QString& path) {
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsExistingFile(const QString& path) {
    struct stat st;
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

QString CutAtNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}
