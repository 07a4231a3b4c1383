// SPDX-License-Identifier: GPL-3.0-or-later
#include "crc32.h"
#include "getmd5.h"
#include "hash.h"
#include "onepass.h"
#include "support.h"
#include "test_files.h"

#include <QFile>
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
    ASSERT_TRUE(testfiles::WriteFile(path, content));

    std::vector<QString> texts;
    std::vector<std::vector<std::string>> wantText(kThreads);
    std::vector<std::string> wantTextCrc;
    std::vector<std::string> wantFile(7);
    for (int a = 0; a < 7; ++a) wantFile[a] = dt::SslHex(Algorithm(a), content);
    for (int t = 0; t < kThreads; ++t) {
        texts.push_back(QStringLiteral("thread %1").arg(t) + QString::fromUtf8("中文"));
        // UTF-16LE of "thread N" then 2D 4E 87 65.
        QByteArray bytes;
        for (char c : QStringLiteral("thread %1").arg(t).toLatin1()) bytes.append(c).append('\0');
        bytes.append("\x2D\x4E\x87\x65", 4);
        for (int a = 0; a < 7; ++a) wantText[t].push_back(dt::SslHex(Algorithm(a), bytes));
        wantTextCrc.push_back(dt::ZlibCrcHex(bytes));
    }
    const std::string wantCrc = dt::ZlibCrcHex(content);

    std::atomic<int> mismatches{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                for (int a = 0; a < 7; ++a)
                    if (digests::HashString(texts[t], Algorithm(a), true).hex.toStdString() != wantText[t][a])
                        ++mismatches;
                if (Crc32OfText(texts[t], true).toStdString() != wantTextCrc[t]) ++mismatches;
                // Each one-read run has its own reader and workers: 8 x 4 threads at once.
                const Algorithm md = Algorithm((t + round) % 3), sha = Algorithm(3 + (t + round) % 4);
                const dt::OnePassRun run = dt::RunOnePass(QFile::encodeName(path), dt::Wanting(true, true, true, md, sha));
                if (run.md != wantFile[int(md)] || run.sha != wantFile[int(sha)] || run.crc != wantCrc) ++mismatches;
                if (filemd5::GetFileMD5(path).toStdString() != wantFile[0]) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
