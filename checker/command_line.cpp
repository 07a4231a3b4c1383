// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include "cmdargs.h"
#include "filesys.h"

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

QByteArray ResolveCommandLineFile(const QByteArrayList& arguments, const QByteArray& workingDir,
                                  const QString& programFolder) {
    if (arguments.size() == 1) {
        const QByteArray exact = ExistingEntry(arguments.first(), workingDir);
        if (!exact.isEmpty()) return exact;
    }
    // Through text that keeps every byte, so a name that is not valid UTF-8 still opens.
    QStringList texts;
    for (const QByteArray& arg : arguments) texts.append(PathFromNative(arg));
    return NativePath(CommandLinePath(texts, programFolder));
}

QByteArray ResolveCommandLineFile(const QByteArrayList& arguments, const QString& programFolder) {
    return ResolveCommandLineFile(arguments, WorkingFolder(), programFolder);
}
