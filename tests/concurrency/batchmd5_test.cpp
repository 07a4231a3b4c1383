#include "batchmd5.h"
#include "filesys.h"
#include "getmd5.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::vector<batchmd5::Result> Drain(batchmd5::Pool& pool) {
    std::vector<batchmd5::Result> all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pool.idle() && std::chrono::steady_clock::now() < deadline) {
        for (auto& r : pool.takeReady()) all.push_back(std::move(r));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return all;
}

TEST(BatchMd5, ResultsComeInQueueOrderWhenASlowFileIsFirst) {
    QTemporaryDir dir;
    std::vector<QByteArray> paths;
    for (int i = 0; i < 40; ++i) {
        const QString p = dir.filePath(QString("f%1").arg(i));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(i * 777, char('a' + i % 26)));
        paths.push_back(NativePath(p));
    }
    paths.insert(paths.begin() + 3, NativePath(dir.filePath("missing")));
    batchmd5::Pool pool(4);
    std::atomic<int> order{0};
    std::atomic<int> slowFinishedAt{-1};
    pool.setBeforeHash([&](const QByteArray& p) {
        if (p == paths.front()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            slowFinishedAt = order.load();
        }
        ++order;
    });
    for (const auto& p : paths) pool.enqueue(p);
    const auto results = Drain(pool);
    ASSERT_EQ(results.size(), paths.size());
    EXPECT_GT(slowFinishedAt.load(), 0) << "the other workers went on while the first file was slow";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(results[i].path, paths[i]);
        EXPECT_EQ(results[i].digest, mod_GetMD5::GetFileMD5(paths[i]));
        EXPECT_EQ(results[i].size, SafeFileLength(paths[i]));
    }
    EXPECT_TRUE(results[3].digest.isEmpty());
    EXPECT_EQ(results[3].size, -1);
}

TEST(BatchMd5, NotifiesOncePerCollection) {
    QTemporaryDir dir;
    batchmd5::Pool pool(3);
    std::atomic<int> pings{0};
    pool.setNotify([&] { ++pings; });
    for (int i = 0; i < 200; ++i) pool.enqueue(NativePath(dir.filePath(QString("none%1").arg(i))));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(pings.load(), 1); // nobody collected yet
    const auto results = Drain(pool);
    EXPECT_EQ(results.size(), 200u);
}

TEST(BatchMd5, DestroyingWithQueuedWorkDoesNotHang) {
    QTemporaryDir dir;
    auto pool = std::make_unique<batchmd5::Pool>(2);
    for (int i = 0; i < 1000; ++i) pool->enqueue(NativePath(dir.filePath("x")));
    pool.reset();
    SUCCEED();
}

TEST(BatchMd5, DestroyingAbandonsAFileBeingHashed) {
    QTemporaryDir dir;
    const QString big = dir.filePath("big.img");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(4) << 30)); // sparse; several seconds of MD5
    }
    auto pool = std::make_unique<batchmd5::Pool>(1);
    std::atomic<bool> started{false};
    pool->setBeforeHash([&](const QByteArray&) { started = true; });
    pool->enqueue(NativePath(big));
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto t0 = std::chrono::steady_clock::now();
    pool.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

} // namespace
