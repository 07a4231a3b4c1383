#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

// The batch tool's MD5 engine: upper-case text, the empty text on any failure.
namespace mod_GetMD5 {

inline const QString kEmptyMD5 = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");

QString GetFileMD5(const QByteArray& nativePath);
// The same, giving up with the empty text as soon as *stop turns true (a closing window
// does not wait for a multi-GiB file).
QString GetFileMD5(const QByteArray& nativePath, const std::atomic<bool>* stop);
QString GetFileMD5(const QString& path);
QString GetBytesMD5(const QByteArray& bytes);
std::array<uint8_t, 16> GetMD5Digest(const QByteArray& bytes);
QString BytesToHex(const QByteArray& bytes);

} // namespace mod_GetMD5
