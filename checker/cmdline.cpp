#include "cmdline.h"

void TidyCmdPath(QString& path, const QString& programFolder) {
    path.remove(QChar(u'"'));
    if (!path.isEmpty() && !path.contains(QChar(u'/'))) path = programFolder + QChar(u'/') + path;
}
