#include "crc32.h"
#include "getmd5.h"
#include "hash.h"
#include "support.h"
#include "textbytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

// The engines keep one OpenSSL library context and one fetched EVP_MD per algorithm for
// the whole process; calls from several threads at once must neither race nor mix up
// results. Run first in its own process, this also covers the context's first use.
TEST(Threads, ConcurrentStringAndFileDigests) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("shared.bin");
    const QByteArray content = dt::PatternBytes(200000);
    ASSERT_TRUE(dt::WriteBytes(path, content));

    std::vector<QString> texts;
    std::vector<std::vector<std::string>> wantText(kThreads);
    std::vector<std::string> wantFile(7);
    for (int a = 0; a < 7; ++a) wantFile[a] = dt::SslHex(Algorithm(a), content);
    for (int t = 0; t < kThreads; ++t) {
        texts.push_back(QStringLiteral("thread %1 中文").arg(t));
        const QByteArray bytes = UnicodeBytes(texts.back());
        for (int a = 0; a < 7; ++a) wantText[t].push_back(dt::SslHex(Algorithm(a), bytes));
    }
    const uint32_t wantCrc = dt::BitwiseCrc32(reinterpret_cast<const uint8_t*>(content.constData()), std::size_t(content.size()));

    std::atomic<int> mismatches{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            cls_CRC32 crc;
            for (int round = 0; round < kRounds; ++round) {
                for (int a = 0; a < 7; ++a) {
                    const bool md = a < 3;
                    const int type = md ? a : a - 3;
                    if (mod_Hash::HashString(texts[t], md, type, true).toStdString() != wantText[t][a]) ++mismatches;
                    dt::RecordingSink sink;
                    FileHashContext ctx;
                    ctx.progress = &sink;
                    if (mod_Hash::HashFile(path, md, type, ctx).toStdString() != wantFile[a]) ++mismatches;
                }
                if (mod_GetMD5::GetFileMD5(path).toStdString() != wantFile[0]) ++mismatches;
                if (crc.GetCRC32Hash_File(path, FileHashContext{}) != cls_CRC32::CRCToHex(int32_t(wantCrc))) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
