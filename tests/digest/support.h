// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "onepass.h"
#include "progress.h"
#include "provider.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace dt {

inline constexpr qint64 kMiB = qint64(1) << 20;

// Records every strip operation as a short word, so a run reads like
// "start:计算MD5 draw:1 fill".
class RecordingSink final : public ProgressSink {
public:
    void setCaption(const QString& caption) override { log << QStringLiteral("caption:") + caption; }
    void start(const QString& caption) override { log << QStringLiteral("start:") + caption; }
    void clear() override { log << QStringLiteral("clear"); }
    void draw(double fraction) override {
        log << QStringLiteral("draw:") + QString::number(fraction);
        ++draws;
    }
    void fill() override { log << QStringLiteral("fill"); }
    std::string text() const { return log.join(QLatin1Char(' ')).toStdString(); }

    QStringList log;
    int draws = 0;
};

// What the one-read path gave for a file: each wanted slot's text, and the strip.
struct OnePassRun {
    std::string md, sha, crc;
    std::string strip;
};

// Opens path once, runs `between` (a test changes the file there: after the open, before
// the read), then reads it for the wanted digests and plays the strip once at the end.
OnePassRun RunOnePass(const QByteArray& path, const onepass::Request& request, const QString& mdCaption = {},
                      const std::function<void()>& between = {});
onepass::Request Wanting(bool md, bool sha, bool crc, Algorithm mdAlgorithm = Algorithm::MD5,
                         Algorithm shaAlgorithm = Algorithm::SHA1, bool lower = false);

// n bytes of a fixed pseudo-random pattern. The period is prime, so it never lines up
// with the routines' block sizes.
QByteArray PatternBytes(qint64 n);

// Reference digests, computed outside the engine. Ssl* uses OpenSSL directly (MD2, which
// OpenSSL lacks, comes from the RFC 1319 code below); Nettle* uses Nettle.
class SslDigest {
public:
    explicit SslDigest(Algorithm algorithm);
    ~SslDigest();
    SslDigest(const SslDigest&) = delete;
    SslDigest& operator=(const SslDigest&) = delete;
    void update(const void* data, std::size_t len);
    std::string hex(); // upper case; finishes the computation

private:
    struct Impl;
    Impl* impl_;
};
std::string SslHex(Algorithm algorithm, const void* data, std::size_t len);
inline std::string SslHex(Algorithm algorithm, const QByteArray& b) { return SslHex(algorithm, b.constData(), std::size_t(b.size())); }
std::string NettleHex(Algorithm algorithm, const void* data, std::size_t len);
// libxxhash's one-shot functions, canonical bytes as xxhsum prints them.
std::string XxhHex(Algorithm algorithm, const void* data, std::size_t len);
// What the b2sum program prints for the bytes with -l bits.
std::string B2sumHex(int bits, const void* data, std::size_t len);
// A row's digest from outside its engine: OpenSSL, zlib, libxxhash's one-shot calls or
// b2sum for the BLAKE2b lengths OpenSSL 3.0 lacks.
std::string ReferenceHex(Algorithm algorithm, const void* data, std::size_t len);
inline std::string ReferenceHex(Algorithm algorithm, const QByteArray& b) {
    return ReferenceHex(algorithm, b.constData(), std::size_t(b.size()));
}
std::string Md2Rfc1319Hex(const void* data, std::size_t len);

// Plain bit-at-a-time CRC-32, the definition every faster code must agree with.
uint32_t BitwiseCrc32(const uint8_t* data, std::size_t len);
// zlib's CRC-32 of the bytes, as eight upper-case digits.
std::string ZlibCrcHex(const void* data, std::size_t len);
inline std::string ZlibCrcHex(const QByteArray& b) { return ZlibCrcHex(b.constData(), std::size_t(b.size())); }

std::string Upper(const std::string& s);

// Runs fn in a forked child and returns what it returned. As root the child first drops
// to uid/gid 65534, so that permission bits bind. "child failed" when it did not finish.
std::string RunUnprivileged(const std::function<std::string()>& fn);

} // namespace dt
