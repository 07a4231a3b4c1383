#include "cmdline.h"

void TidyCmdPath(QString& path, const QString& programFolder) {
    path.remove(QChar(u'"'));
    if (path.isEmpty() || path.contains(QChar(u'/'))) return;
    // A folder of "/" (program at the root) must not give "//name".
    path.prepend(programFolder.endsWith(QChar(u'/')) ? programFolder : programFolder + QChar(u'/'));
}

QString CommandLinePath(const QStringList& args, const QString& programFolder) {
    QString path = args.join(QChar(u' ')).trimmed();
    TidyCmdPath(path, programFolder);
    return path;
}
