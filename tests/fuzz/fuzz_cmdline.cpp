// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line tidying on arbitrary arguments: arguments are the input split at NUL
// bytes, decoded as the program decodes argv (UTF-8, invalid bytes replaced).
#include "command_line.h"

#include "fuzz_check.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList args;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    while (p < end) {
        const char* nul = static_cast<const char*>(std::memchr(p, '\0', std::size_t(end - p)));
        const char* stop = nul ? nul : end;
        args << QString::fromUtf8(p, stop - p);
        p = nul ? nul + 1 : end;
    }
    // Program folders hold no quote here: a quote in the folder is real and is kept.
    static const QString folders[] = {QStringLiteral("/opt/kestrune"), QStringLiteral("/"),
                                      QStringLiteral("/home/\u7528\u6237/a b")};
    const QString& folder = folders[size % 3];

    const QString path = CommandLinePath(args, folder);
    FUZZ_CHECK(!path.contains(QChar(u'"')));
    FUZZ_CHECK(path.isEmpty() || path.contains(QChar(u'/')));
    // Nothing the user typed is lost: the result ends with the unquoted argument text.
    QString typed = args.join(QChar(u' ')).trimmed();
    typed.remove(QChar(u'"'));
    FUZZ_CHECK(path.endsWith(typed));
    FUZZ_CHECK(typed.isEmpty() == path.isEmpty());
    return 0;
}
