// SPDX-License-Identifier: GPL-3.0-or-later
#include "hex.h"

// Fills a string sized up front, high nibble first, so byte 0x4F becomes "4F"; a length of zero
// gives an empty string.
QString HexUpper(const void* bytes, qsizetype len) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString out(len * 2, Qt::Uninitialized);
    auto* p = static_cast<const unsigned char*>(bytes);
    QChar* o = out.data();
    for (qsizetype i = 0; i < len; ++i) {
        *o++ = QChar(kDigits[p[i] >> 4]);
        *o++ = QChar(kDigits[p[i] & 0xF]);
    }
    return out;
}
