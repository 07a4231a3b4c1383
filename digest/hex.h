// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Two upper-case hexadecimal digits per byte, first byte first.
QString HexUpper(const void* bytes, qsizetype len);
inline QString HexUpper(const QByteArray& bytes) { return HexUpper(bytes.constData(), bytes.size()); }
