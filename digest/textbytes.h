// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The string view's bytes other than Unicode: code page 936 (GBK). A character it cannot
// express becomes one '?' (one for a whole surrogate pair).
QByteArray Cp936Bytes(const QString& text);
// UTF-16LE code units, low byte first.
QByteArray UnicodeBytes(const QString& text);
inline QByteArray TextBytes(const QString& text, bool unicode) {
    return unicode ? UnicodeBytes(text) : Cp936Bytes(text);
}
// Length of the CP936 form counted up to its first zero byte: the byte count the string
// view's caption shows.
qsizetype Cp936Length(const QString& text);
