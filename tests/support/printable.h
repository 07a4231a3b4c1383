// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Byte strings as test failure output shows them.

#include <QByteArray>

#include <string>

// Readable failure output for byte strings holding CR, LF and CP936.
inline std::string Shown(const QByteArray& bytes) {
    std::string out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (u < 0x20 || u >= 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else out += c;
    }
    return out;
}
