#pragma once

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
// "start:计算MD5 draw:1 yield fill". onYield sees the 1-based yield count.
class RecordingSink final : public ProgressSink {
public:
    void SetProgressCaption(const QString& caption) override { log << QStringLiteral("caption:") + caption; }
    void StartProgress(const QString& caption) override { log << QStringLiteral("start:") + caption; }
    void ClearProgress() override { log << QStringLiteral("clear"); }
    void DrawProgress(double fraction) override { log << QStringLiteral("draw:") + QString::number(fraction); }
    void FillProgress() override { log << QStringLiteral("fill"); }
    void YieldToEvents() override {
        log << QStringLiteral("yield");
        ++yields;
        if (onYield) onYield(yields);
    }
    std::string text() const { return log.join(QLatin1Char(' ')).toStdString(); }

    QStringList log;
    int yields = 0;
    std::function<void(int)> onYield;
};

// n bytes of a fixed pseudo-random pattern. The period is prime, so it never lines up
// with the routines' block sizes.
QByteArray PatternBytes(qint64 n);
bool WriteBytes(const QString& path, const QByteArray& bytes);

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
std::string Md2Rfc1319Hex(const void* data, std::size_t len);

// Plain bit-at-a-time CRCs, the definitions the table code must agree with.
uint32_t BitwiseCrc32(const uint8_t* data, std::size_t len);
uint16_t BitwiseCrc16Xmodem(const uint8_t* data, std::size_t len);

std::string Upper(const std::string& s);

// Runs fn in a forked child and returns what it returned. As root the child first drops
// to uid/gid 65534, so that permission bits bind. "child failed" when it did not finish.
std::string RunUnprivileged(const std::function<std::string()>& fn);

} // namespace dt
