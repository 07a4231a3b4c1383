#pragma once

#include <QByteArray>
#include <QString>

// The system's "ANSI" code page is code page 936 (GBK). Characters it cannot express
// become '?', as the Windows conversion does.
QByteArray AnsiBytes(const QString& text);
// UTF-16LE code units, low byte first.
QByteArray UnicodeBytes(const QString& text);
inline QByteArray TextBytes(const QString& text, bool unicode) {
    return unicode ? UnicodeBytes(text) : AnsiBytes(text);
}
// Length of the ANSI form counted up to its first zero byte (what lstrlenA reports).
qsizetype AnsiLength(const QString& text);
// Inverse of AnsiBytes, for text that came from a narrow buffer.
QString FromAnsi(const QByteArray& bytes);
