// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The string view's "ANSI" bytes are code page 936 (GBK). A character GBK cannot express
// becomes one '?' (one for a whole surrogate pair).
QByteArray AnsiBytes(const QString& text);
// UTF-16LE code units, low byte first.
QByteArray UnicodeBytes(const QString& text);
inline QByteArray TextBytes(const QString& text, bool unicode) {
    return unicode ? UnicodeBytes(text) : AnsiBytes(text);
}
// Length of the ANSI form counted up to its first zero byte: the byte count the string
// view's caption shows.
qsizetype AnsiLength(const QString& text);
