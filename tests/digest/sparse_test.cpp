// SPDX-License-Identifier: GPL-3.0-or-later
#include "getmd5.h"
#include "onepass.h"
#include "support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <future>
#include <utility>
#include <vector>

namespace {

constexpr qint64 k4GiB = qint64(1) << 32;
constexpr qint64 kSize = k4GiB + 3;

bool Poke(int fd, qint64 offset, char byte) { return ::pwrite(fd, &byte, 1, offset) == 1; }

// Content: 'A', zeros, then 'B' at 2^32, a zero, and 'C' as the last byte. Beyond any
// 32-bit length, so a count that wraps or truncates gives a different digest.
TEST(SparseFile, Above4GiBEveryDigestReadsEveryByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath("sparse.bin"));
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const bool ok = ::ftruncate(fd, kSize) == 0 && Poke(fd, 0, 'A') && Poke(fd, k4GiB, 'B') && Poke(fd, kSize - 1, 'C');
        ::close(fd);
        ASSERT_TRUE(ok) << "no room for a sparse file here";
    }
    QElapsedTimer timer;
    timer.start();

    // Expected: the same logical bytes fed through OpenSSL in 1 MiB zero blocks, and the
    // CRC of the zero run built with zlib's combine step. The references, the batch
    // engine and the one-read path run side by side.
    auto expected = std::async(std::launch::async, [] {
        const std::vector<char> zeros(std::size_t(dt::kMiB), 0);
        dt::SslDigest md5(Algorithm::MD5), sha1(Algorithm::SHA1);
        md5.update("A", 1);
        sha1.update("A", 1);
        const uLong zeroMiBCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>("A"), 1);
        qint64 left = k4GiB - 1;
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, dt::kMiB);
            md5.update(zeros.data(), std::size_t(n));
            sha1.update(zeros.data(), std::size_t(n));
            crc = n == dt::kMiB ? crc32_combine(crc, zeroMiBCrc, z_off_t(n))
                                : crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), uInt(n));
            left -= n;
        }
        md5.update("B\0C", 3);
        sha1.update("B\0C", 3);
        crc = crc32(crc, reinterpret_cast<const Bytef*>("B\0C"), 3);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(crc));
        return std::array<std::string, 3>{md5.hex(), sha1.hex(), hex};
    });
    auto batchMd5 = std::async(std::launch::async, [&] { return filemd5::GetFileMD5(path).toStdString(); });

    const dt::OnePassRun run = dt::RunOnePass(path, dt::Wanting(true, true, true, Algorithm::MD5, Algorithm::SHA1));
    // Per stage: a draw every 16 MiB (MD, SHA) or every 32 MiB (CRC), the last one full
    // (or half, for the CRC), then the fill.
    const QStringList stages = QString::fromStdString(run.strip).split(QStringLiteral(" start:"));
    ASSERT_EQ(stages.size(), 3) << run.strip.substr(0, 200);
    const struct {
        const char* caption;
        int draws;
        const char* last;
    } want[] = {{"start:计算MD5", int(kSize / (16 * dt::kMiB)), "draw:1 fill"},
                {"计算SHA", int(kSize / (16 * dt::kMiB)), "draw:1 fill"},
                {"计算CRC32", int(kSize / (32 * dt::kMiB)), "draw:0.5 fill"}};
    for (int i = 0; i < 3; ++i) {
        const QStringList steps = stages[i].split(QLatin1Char(' '));
        EXPECT_EQ(steps.first().toStdString(), want[i].caption);
        EXPECT_EQ(steps.filter(QStringLiteral("draw:")).size(), want[i].draws) << want[i].caption;
        EXPECT_EQ(steps.mid(steps.size() - 2).join(' ').toStdString(), want[i].last) << want[i].caption;
    }

    const auto wanted = expected.get();
    EXPECT_EQ(run.md, wanted[0]);
    EXPECT_EQ(run.sha, wanted[1]);
    EXPECT_EQ(run.crc, wanted[2]);
    EXPECT_EQ(batchMd5.get(), wanted[0]);
    RecordProperty("seconds", std::to_string(double(timer.elapsed()) / 1000.0));
}

} // namespace
