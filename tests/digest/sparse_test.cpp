#include "crc32.h"
#include "getmd5.h"
#include "hash.h"
#include "support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <utility>
#include <vector>

namespace {

constexpr qint64 k4GiB = qint64(1) << 32;
constexpr qint64 kSize = k4GiB + 3;

bool Poke(int fd, qint64 offset, char byte) { return ::pwrite(fd, &byte, 1, offset) == 1; }

// Content: 'A', zeros, then 'B' at 2^32, a zero, and 'C' as the last byte. Beyond any
// 32-bit length, so a count that wraps or truncates gives a different digest.
TEST(SparseFile, Above4GiBAllRoutinesReadEveryByte) {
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
    // CRC of the zero run built with zlib's combine step. The three MD5 passes over 4 GiB
    // run side by side; the routines keep no shared state, which the threads test checks.
    auto expected = std::async(std::launch::async, [] {
        const std::vector<char> zeros(std::size_t(dt::kMiB), 0);
        dt::SslDigest md5(Algorithm::MD5);
        md5.update("A", 1);
        const uLong zeroMiBCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>("A"), 1);
        qint64 left = k4GiB - 1;
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, dt::kMiB);
            md5.update(zeros.data(), std::size_t(n));
            crc = n == dt::kMiB ? crc32_combine(crc, zeroMiBCrc, z_off_t(n))
                                : crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), uInt(n));
            left -= n;
        }
        md5.update("B\0C", 3);
        crc = crc32(crc, reinterpret_cast<const Bytef*>("B\0C"), 3);
        return std::make_pair(md5.hex(), cls_CRC32::CRCToHex(int32_t(uint32_t(crc))).toStdString());
    });
    auto batchMd5 = std::async(std::launch::async, [&] { return mod_GetMD5::GetFileMD5(path).toStdString(); });

    dt::RecordingSink sink;
    FileHashContext ctx;
    ctx.progress = &sink;
    const std::string fileMd5 = mod_Hash::HashFile(path, true, 0, ctx).toStdString();
    EXPECT_EQ(sink.yields, int(kSize / (32768 * 512)));
    EXPECT_EQ(sink.log.mid(sink.log.size() - 3).join(' ').toStdString(), "draw:1 yield fill");

    dt::RecordingSink crcSink;
    ctx.progress = &crcSink;
    cls_CRC32 engine;
    const std::string fileCrc = engine.GetCRC32Hash_File(path, ctx).toStdString();
    EXPECT_EQ(crcSink.yields, int(kSize / cls_CRC32::kFileBlock));
    EXPECT_EQ(crcSink.log.mid(crcSink.log.size() - 3).join(' ').toStdString(), "draw:0.5 yield fill");

    const auto [wantMd5, wantCrc] = expected.get();
    EXPECT_EQ(fileMd5, wantMd5);
    EXPECT_EQ(batchMd5.get(), wantMd5);
    EXPECT_EQ(fileCrc, wantCrc);
    RecordProperty("seconds", std::to_string(double(timer.elapsed()) / 1000.0));
}

} // namespace
