// SPDX-License-Identifier: GPL-3.0-or-later
#include "crc32.h"

#include "textbytes.h"

#include <libdeflate.h>

// Carries a running CRC-32 from one piece to the next, so pieces must arrive in order.
void Crc32::add(const void* data, std::size_t len) {
    // libdeflate returns 0 for a null buffer, so an empty piece would wipe the running value.
    if (len > 0) value_ = libdeflate_crc32(value_, data, len);
}

// Zero-padded: 0x1A gives "0000001A".
QString Crc32::hex() const { return QStringLiteral("%1").arg(value_, 8, 16, QLatin1Char('0')).toUpper(); }

QString Crc32OfText(const QString& text, bool unicode) {
    const QByteArray bytes = TextBytes(text, unicode);
    Crc32 crc;
    crc.add(bytes.constData(), std::size_t(bytes.size()));
    return crc.hex();
}
