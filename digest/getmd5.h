// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

// The batch tool's MD5 engine.
namespace filemd5 {

// What one file gave.
struct FileDigest {
    bool ok = false; // digest holds the MD5 of the file's bytes
    std::array<std::uint8_t, 16> digest{};
    qint64 size = -1; // length of the regular file (the bytes read, when ok); -1 when it cannot be had
};

// The MD5 of a regular file, streamed through one per-thread buffer (ChunkReader: the
// size its descriptor reports, or to the end when that is 0, and then size is what was
// read). Whatever is not a regular file is never read: a FIFO, socket or device gets a
// failure. listedRegular says a folder listing has just reported a regular file, so the
// path is opened at once; other paths are looked up first and only a regular file is
// opened. Either way the opened file's own status gives the type and the size, so a
// name that changes meanwhile gives one whole file or a failure. A file that ends before
// its size is a failure. Gives up as soon as *stop turns true, so a closing window need
// not wait for a multi-GiB file.
FileDigest HashFile(const QByteArray& nativePath, bool listedRegular = false, const std::atomic<bool>* stop = nullptr);

// HashFile's digest as upper-case text, "" on any failure.
QString GetFileMD5(const QByteArray& nativePath);
QString GetFileMD5(const QString& path);

} // namespace filemd5
