// SPDX-License-Identifier: GPL-3.0-or-later

#include "cmdargs.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

QByteArrayList RawArguments(int argc, char** argv) {
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QByteArray(argv[i]));
    return arguments;
}

QByteArray WorkingFolder() {
    QByteArray buffer(PATH_MAX, '\0');
    // Folders nested deeper than PATH_MAX exist; grow until the name fits.
    while (::getcwd(buffer.data(), std::size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.truncate(qsizetype(qstrlen(buffer.constData())));
    return buffer;
}

QByteArray FromFolder(const QByteArray& name, const QByteArray& folder) {
    if (name.isEmpty() || name.startsWith('/') || folder.isEmpty()) return name;
    return (folder.endsWith('/') ? folder : folder + '/') + name;
}

bool NamesEntry(const QByteArray& path) {
    struct stat st;
    return !path.isEmpty() && !path.contains('\0') && ::lstat(path.constData(), &st) == 0;
}

QByteArray ExistingEntry(const QByteArray& argument, const QByteArray& workingDir) {
    const QByteArray path = FromFolder(argument, workingDir);
    return NamesEntry(path) ? path : QByteArray();
}
