// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Paths reach the kernel as bytes. Callers that hold raw bytes (argv, decoded file URLs)
// pass them unchanged, so names that are not valid UTF-8 still open. A path kept as text
// comes from PathFromNative, which holds each byte that is not valid UTF-8 as the lone
// surrogate U+DC80 + byte (the "surrogateescape" of Python); NativePath gives the same
// bytes back. Text without such surrogates encodes exactly as QFile would.
QByteArray NativePath(const QString& path);
QString PathFromNative(const QByteArray& bytes);
// The path as a person should see it: escaped bytes shown as U+FFFD.
QString DisplayPath(const QString& path);
// A name or path of raw bytes as a person should see it. Each component that is not
// UTF-8 but reads as GB18030 is shown in that reading, so names from lists written on
// Chinese Windows systems are legible; one that is neither is shown as DisplayPath
// shows it. For showing only: the bytes still name the file.
QString DisplayName(const QByteArray& nativeName);
// Length of the valid UTF-8 sequence at p (at most n bytes, n > 0), or 0: the test by
// which PathFromNative tells a character from a byte to escape.
int Utf8SequenceLength(const unsigned char* p, qsizetype n);

// Length of a regular file in bytes as its name reports it (a reported 0 may still have
// content: file_reader.h); -1 when it cannot be had (missing, unreadable folder on the
// way, or not a regular file: FIFOs, sockets, devices and folders have no length we
// would trust).
qint64 SafeFileLength(const QByteArray& nativePath);
inline qint64 SafeFileLength(const QString& path) { return SafeFileLength(NativePath(path)); }
