// SPDX-License-Identifier: GPL-3.0-or-later
#include "info_options.h"

#include "cmdargs.h"

#include <cstdio>
#include <unistd.h>

std::optional<int> AnswerInfoOption(const QByteArrayList& arguments, const QByteArrayList& lookIn,
                                    const InfoTexts& texts) {
    if (arguments.size() != 1) return std::nullopt;
    const QByteArray& arg = arguments.front();
    if (arg != "--help" && arg != "--version") return std::nullopt;
    for (const QByteArray& folder : lookIn)
        if (NamesEntry(FromFolder(arg, folder))) return std::nullopt;
    const QByteArray out = (arg == "--help" ? texts.usage : texts.version).toUtf8();
    const bool ok = std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout) == std::size_t(out.size()) &&
                    std::fflush(stdout) == 0;
    return ok ? 0 : 1; // a closed or full stdout is a failure, as in coreutils
}

QByteArray ProgramFolder() {
    QByteArray buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), std::size_t(buffer.size()));
    if (n <= 0 || n >= buffer.size()) return {};
    buffer.truncate(n);
    const qsizetype slash = buffer.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : buffer.left(slash);
}
