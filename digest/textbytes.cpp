// SPDX-License-Identifier: GPL-3.0-or-later
#include "textbytes.h"

#include <QStringEncoder>

QByteArray Cp936Bytes(const QString& text) {
    if (text.isEmpty()) return {};
    QStringEncoder encoder("CP936");
    if (!encoder.isValid()) return text.toLatin1();
    QByteArray out;
    out.reserve(text.size() * 2);
    // Encode one code point at a time only when the fast whole-text pass reports a
    // character GBK lacks, so that each such character becomes exactly one '?'.
    QByteArray whole = encoder.encode(text);
    if (!encoder.hasError()) return whole;
    // One converter until it reports an error (the error sticks): opening one per
    // character costs about a microsecond each, felt on every keystroke of a long text.
    QStringEncoder one("CP936", QStringConverter::Flag::Stateless);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        QByteArray piece = one.encode(QStringView(text).mid(i, n));
        if (one.hasError() || piece.isEmpty()) {
            out.append('?');
            one = QStringEncoder("CP936", QStringConverter::Flag::Stateless);
        } else {
            out.append(piece);
        }
        i += n;
    }
    return out;
}

QByteArray UnicodeBytes(const QString& text) {
    // QString holds UTF-16 in host order: on a little-endian host that already is UTF-16LE.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* p = out.data();
    for (QChar c : text) {
        char16_t u = c.unicode();
        *p++ = char(u & 0xFF);
        *p++ = char(u >> 8);
    }
    return out;
}

qsizetype Cp936Length(const QString& text) {
    QByteArray bytes = Cp936Bytes(text);
    qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes.size() : nul;
}
