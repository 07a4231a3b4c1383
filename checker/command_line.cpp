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

namespace {
// The arguments joined, trimmed and without quotes: the name as the user typed it.
QString TypedName(const QStringList& args) {
    QString path = args.join(QChar(u' ')).trimmed();
    path.remove(QChar(u'"'));
    return path;
}
} // namespace

QString CommandLinePath(const QStringList& args, const QString& programFolder) {
    QString path = TypedName(args);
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
    const QByteArray tidied = NativePath(CommandLinePath(texts, programFolder));
    const QByteArray typed = NativePath(TypedName(texts));
    if (typed.isEmpty() || typed.startsWith('/')) return tidied;
    // A bare name in the program's folder is that file. Any other relative name, and a
    // bare one that is not there either, is the working folder's: the window then shows
    // the path the user typed from where they typed it, not one in a folder they never
    // named.
    if (!typed.contains('/') && NamesEntry(tidied)) return tidied;
    return workingDir.isEmpty() ? tidied : FromFolder(typed, workingDir);
}

QByteArray ResolveCommandLineFile(const QByteArrayList& arguments, const QString& programFolder) {
    return ResolveCommandLineFile(arguments, WorkingFolder(), programFolder);
}
