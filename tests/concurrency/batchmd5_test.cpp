// SPDX-License-Identifier: GPL-3.0-or-later
#include "batchmd5.h"
#include "filesys.h"
#include "support.h"
#include "test_files.h"
#include "thread_start.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using batchmd5::Result;

// Collects until `ends` End results have come, or a minute has passed.
std::vector<Result> Drain(batchmd5::Pool& pool, int ends = 1) {
    std::vector<Result> all;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int seen = 0;
    while (seen < ends && Clock::now() < deadline) {
        for (auto& r : pool.takeReady()) {
            if (r.kind == Result::Kind::End) ++seen;
            all.push_back(std::move(r));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return all;
}

std::string Hex(const Result& r) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (auto b : r.digest) s += {digits[b >> 4], digits[b & 15]};
    return s;
}

QByteArray Content(int i) { return QByteArray(i * 777 % 9000, char('a' + i % 26)); }

// A folder of `count` files named f<i> with Content(i), plus what a listing must skip
// or fail: a subfolder, a link to it, a FIFO and a link to nothing.
QByteArray MakeFolder(const QTemporaryDir& dir, int count) {
    const QByteArray folder = NativePath(dir.filePath("listed"));
    EXPECT_EQ(::mkdir(folder.constData(), 0755), 0);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(testfiles::WriteFile(QFile::decodeName(folder) + QString("/f%1").arg(i), Content(i)));
    EXPECT_EQ(::mkdir((folder + "/sub").constData(), 0755), 0);
    EXPECT_EQ(::symlink("sub", (folder + "/sublink").constData()), 0);
    EXPECT_EQ(::mkfifo((folder + "/fifo").constData(), 0600), 0);
    EXPECT_EQ(::symlink("nowhere", (folder + "/dangling").constData()), 0);
    return folder;
}

// What the listing should give, read here with readdir and stat of our own.
std::vector<QByteArray> ExpectedEntries(const QByteArray& folder) {
    std::vector<QByteArray> out;
    DIR* d = ::opendir(folder.constData());
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::stat((folder + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        out.push_back(folder + '/' + name);
    }
    ::closedir(d);
    return out;
}

void ExpectFileResult(const Result& r, const QByteArray& path) {
    EXPECT_EQ(r.kind, Result::Kind::File);
    EXPECT_EQ(r.path, path);
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.startsWith('f') && name != "fifo") {
        const QByteArray content = Content(name.mid(1).toInt());
        EXPECT_TRUE(r.hashed) << path.constData();
        EXPECT_EQ(Hex(r), dt::SslHex(Algorithm::MD5, content)) << path.constData();
        EXPECT_EQ(r.size, content.size());
    } else {
        EXPECT_FALSE(r.hashed) << path.constData();
        EXPECT_EQ(r.size, -1) << path.constData();
    }
}

TEST(BatchMd5, ResultsComeInQueueOrderWhenASlowFileIsFirst) {
    QTemporaryDir dir;
    std::vector<QByteArray> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(NativePath(dir.filePath(QString("f%1").arg(i))));
        ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(paths.back()), Content(i)));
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
    pool.markEnd();
    const auto results = Drain(pool);
    ASSERT_EQ(results.size(), paths.size() + 1);
    EXPECT_GT(slowFinishedAt.load(), 0) << "the other workers went on while the first file was slow";
    for (std::size_t i = 0; i < paths.size(); ++i) ExpectFileResult(results[i], paths[i]);
    EXPECT_EQ(results.back().kind, Result::Kind::End);
}

// A dropped folder stands for its entries in listing order, more of them than one slice
// holds, between what was dropped before and after it; a dropped path that names nothing
// gives nothing, and each request's End follows its last file.
TEST(BatchMd5, DroppedFolderKeepsListingAndRequestOrder) {
    QTemporaryDir dir;
    const QByteArray folder = MakeFolder(dir, 5000);
    const QByteArray before = NativePath(dir.filePath("f7")), after = NativePath(dir.filePath("f8"));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(before), Content(7)));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(after), Content(8)));
    batchmd5::Pool pool(6);
    // Early files slow, so later ones finish first.
    std::atomic<int> hashed{0};
    pool.setBeforeHash([&](const QByteArray&) {
        if (hashed++ < 8) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    pool.enqueueDropped(before);
    pool.enqueueDropped(folder);
    pool.enqueueDropped(NativePath(dir.filePath("nothing-here")));
    pool.markEnd();
    pool.enqueueDropped(after);
    pool.markEnd();
    const auto results = Drain(pool, 2);

    std::vector<QByteArray> expected{before};
    for (const QByteArray& p : ExpectedEntries(folder)) expected.push_back(p);
    ASSERT_EQ(expected.size(), 1u + 5000 + 2); // the FIFO and the link to nothing
    ASSERT_EQ(results.size(), expected.size() + 3);
    for (std::size_t i = 0; i < expected.size(); ++i) ExpectFileResult(results[i], expected[i]);
    EXPECT_EQ(results[expected.size()].kind, Result::Kind::End);
    ExpectFileResult(results[expected.size() + 1], after);
    EXPECT_EQ(results.back().kind, Result::Kind::End);
}

// A caller that stops collecting leaves the workers waiting once kMaxWaiting results are
// not taken, rather than a folder's worth of them piling up; taking them lets the workers
// go on, and every result still comes, in order.
TEST(BatchMd5, ResultsWaitingToBeTakenAreCapped) {
    QTemporaryDir dir;
    const QByteArray file = NativePath(dir.filePath("f1"));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(file), Content(1)));
    batchmd5::Pool pool(4);
    std::atomic<int> hashed{0};
    pool.setBeforeHash([&](const QByteArray&) { ++hashed; });
    const int cap = int(batchmd5::Pool::kMaxWaiting), total = 2 * cap + 500;
    for (int i = 0; i < total; ++i) pool.enqueue(file);
    pool.markEnd();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (hashed < cap && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // time enough for thousands more
    EXPECT_EQ(hashed.load(), cap);
    const batchmd5::Pool::Ready some = pool.takeReady(1000);
    EXPECT_EQ(some.results.size(), 1000u);
    EXPECT_TRUE(some.more);
    auto rest = Drain(pool);
    EXPECT_EQ(hashed.load(), total);
    ASSERT_EQ(some.results.size() + rest.size(), std::size_t(total) + 1);
    for (const Result& r : some.results) ExpectFileResult(r, file);
    for (std::size_t i = 0; i + 1 < rest.size(); ++i) ExpectFileResult(rest[i], file);
    EXPECT_EQ(rest.back().kind, Result::Kind::End);
}

// Workers take small files many at a time, yet slow files after them spread over all
// workers (no worker takes more than its share of what is left), so a folder whose last
// files are big still finishes in the time of a few of them.
TEST(BatchMd5, SlowFilesAfterFastOnesSpreadOverTheWorkers) {
    QTemporaryDir dir;
    const QByteArray fast = NativePath(dir.filePath("f2")), slow = NativePath(dir.filePath("f3"));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(fast), Content(2)));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(slow), Content(3)));
    batchmd5::Pool pool(8);
    std::atomic<int> inFlight{0}, most{0};
    pool.setBeforeHash([&](const QByteArray& path) {
        if (path != slow) return;
        const int now = ++inFlight;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        --inFlight;
    });
    for (int i = 0; i < 4000; ++i) pool.enqueue(fast);
    for (int i = 0; i < 16; ++i) pool.enqueue(slow);
    pool.markEnd();
    const auto t0 = Clock::now();
    const auto results = Drain(pool);
    const auto took = Clock::now() - t0;
    ASSERT_EQ(results.size(), 4017u);
    EXPECT_GE(most.load(), 6) << "slow files hashed side by side";
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << "16 slow files of 0.1 s on 8 workers";
    for (int i = 0; i < 4016; ++i) ExpectFileResult(results[std::size_t(i)], i < 4000 ? fast : slow);
}

TEST(BatchMd5, NotifiesOncePerCollection) {
    QTemporaryDir dir;
    batchmd5::Pool pool(3);
    std::atomic<int> pings{0};
    pool.setNotify([&] { ++pings; });
    for (int i = 0; i < 200; ++i) pool.enqueue(NativePath(dir.filePath(QString("none%1").arg(i))));
    pool.markEnd();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(pings.load(), 1); // nobody collected yet
    EXPECT_EQ(Drain(pool).size(), 201u);
}

// Queued work is dropped, not done: the pool goes at once, and nothing is reported after.
TEST(BatchMd5, DestroyingWithQueuedWorkDropsItAndReportsNothingAfter) {
    QTemporaryDir dir;
    const QByteArray file = NativePath(dir.filePath("x"));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(file), "x"));
    std::atomic<bool> gone{false};
    std::atomic<int> lateCalls{0};
    auto pool = std::make_unique<batchmd5::Pool>(2);
    pool->setBeforeHash([](const QByteArray&) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    pool->setNotify([&] {
        if (gone) ++lateCalls;
    });
    for (int i = 0; i < 1000; ++i) pool->enqueue(file); // 2.5 s of work on two workers
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = Clock::now();
    pool.reset();
    gone = true;
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(lateCalls.load(), 0);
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
    const auto t0 = Clock::now();
    pool.reset();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(300));
}

// A link flipped between a small and a larger file while the pool hashes it over and
// over: every result is one whole file, its MD5 with its own size. A length taken from
// the name before the open would give the larger file's first bytes under the smaller
// one's size (or a failure, the other way round).
TEST(BatchMd5, FlippedLinkGivesOneWholeFileEachTime) {
    QTemporaryDir dir;
    const QByteArray small = NativePath(dir.filePath("small")), large = NativePath(dir.filePath("large"));
    const QByteArray smallBytes(3000, 's'), largeBytes = dt::PatternBytes(200000);
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(small), smallBytes));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(large), largeBytes));
    const QByteArray link = NativePath(dir.filePath("link")), staged = NativePath(dir.filePath("link.new"));
    ASSERT_EQ(::symlink(small.constData(), link.constData()), 0);
    std::atomic<bool> done{false};
    std::atomic<long> flips{0};
    std::thread flipper([&] {
        // rename() puts the new link in place at once: the name always leads somewhere.
        for (bool toLarge = true; !done.load(); toLarge = !toLarge) {
            if (::symlink((toLarge ? large : small).constData(), staged.constData()) != 0) continue;
            if (::rename(staged.constData(), link.constData()) == 0) ++flips;
        }
    });
    constexpr int kRounds = 4000;
    batchmd5::Pool pool;
    for (int i = 0; i < kRounds; ++i) pool.enqueue(link);
    pool.markEnd();
    const auto results = Drain(pool);
    done = true;
    flipper.join();
    ASSERT_EQ(results.size(), std::size_t(kRounds) + 1);
    const std::string smallMd5 = dt::SslHex(Algorithm::MD5, smallBytes), largeMd5 = dt::SslHex(Algorithm::MD5, largeBytes);
    int wholeSmall = 0, wholeLarge = 0, failed = 0, mixed = 0;
    for (int i = 0; i < kRounds; ++i) {
        const Result& r = results[std::size_t(i)];
        if (!r.hashed)
            ++failed;
        else if (Hex(r) == smallMd5 && r.size == smallBytes.size())
            ++wholeSmall;
        else if (Hex(r) == largeMd5 && r.size == largeBytes.size())
            ++wholeLarge;
        else
            ++mixed;
    }
    RecordProperty("flips", std::to_string(flips.load()));
    RecordProperty("small", wholeSmall);
    RecordProperty("large", wholeLarge);
    std::printf("%d rounds, %ld flips: %d whole small, %d whole large, %d failed, %d mixed\n", kRounds, flips.load(),
                wholeSmall, wholeLarge, failed, mixed);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(wholeSmall, 0);
    EXPECT_GT(wholeLarge, 0);
}

// The n-th thread start fails, as in a process out of threads, and every one after it
// while the limit lasts. The pool works on what it got; with nothing it hands every file
// back as a failure at once. Once threads can be had again, new work to an empty queue
// brings the missing workers.
class ThreadStartFailure : public ::testing::TestWithParam<int> {};

TEST_P(ThreadStartFailure, EveryResultInOrderNeverAnAbort) {
    const int startsAllowed = GetParam();
    QTemporaryDir dir;
    const QByteArray folder = MakeFolder(dir, 300);
    std::atomic<bool> limited{true};
    const ThreadStartRefusal refusal([&](int n) { return limited && n >= startsAllowed; });
    batchmd5::Pool pool(4);
    EXPECT_EQ(pool.workers(), startsAllowed);
    pool.enqueueDropped(folder);
    pool.markEnd();
    const auto results = Drain(pool);
    const std::vector<QByteArray> expected = ExpectedEntries(folder);
    ASSERT_EQ(results.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (startsAllowed > 0) {
            ExpectFileResult(results[i], expected[i]);
        } else {
            EXPECT_EQ(results[i].path, expected[i]);
            EXPECT_FALSE(results[i].hashed);
        }
    }
    EXPECT_EQ(results.back().kind, Result::Kind::End);

    limited = false;
    pool.enqueue(folder + "/f1");
    pool.markEnd();
    const auto later = Drain(pool);
    ASSERT_EQ(later.size(), 2u);
    ExpectFileResult(later[0], folder + "/f1");
    EXPECT_EQ(pool.workers(), 4);
}

INSTANTIATE_TEST_SUITE_P(NthStartFails, ThreadStartFailure, ::testing::Values(0, 1, 2, 3));

} // namespace
