// The one-read hasher's threads: the strip it drives does not depend on how its digests
// race or when it is looked at, a cancel stops it in the middle of a file, and a process
// out of threads still gets every digest (or a clean failure) instead of an abort.
#include "onepass.h"
#include "support.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <system_error>
#include <unistd.h>

namespace {

using dt::kMiB;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

class File {
public:
    explicit File(qint64 size) {
        EXPECT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.filePath("data.bin"));
        bytes_ = dt::PatternBytes(size);
        EXPECT_TRUE(dt::WriteBytes(QFile::decodeName(path_), bytes_));
    }
    const QByteArray& path() const { return path_; }
    const QByteArray& bytes() const { return bytes_; }

private:
    QTemporaryDir dir_;
    QByteArray path_, bytes_;
};

// A file of `size` bytes that takes no disk space: it reads as zeros, as fast as memory.
class SparseFile {
public:
    explicit SparseFile(qint64 size) {
        EXPECT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.filePath("sparse.bin"));
        const int fd = ::open(path_.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ok_ = fd >= 0 && ::ftruncate(fd, size) == 0;
        if (fd >= 0) ::close(fd);
    }
    bool ok() const { return ok_; }
    const QByteArray& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QByteArray path_;
    bool ok_ = false;
};

struct StripCase {
    const char* name;
    qint64 size;
    const char* strip; // MD5, SHA1 and CRC32 stages as the schedules have them
};

// 16 MiB marks for the MD and SHA stages, whole 32 MiB blocks at half scale for the CRC.
const StripCase kStrips[] = {
    {"Empty", 0, "start:计算MD5 fill start:计算SHA fill start:计算CRC32 fill"},
    {"Seventeen", 17 * kMiB,
     "start:计算MD5 draw:0.941176 fill start:计算SHA draw:0.941176 fill start:计算CRC32 fill"},
    {"FortyAndThree", 40 * kMiB + 3,
     "start:计算MD5 draw:0.4 draw:0.8 fill start:计算SHA draw:0.4 draw:0.8 fill start:计算CRC32 draw:0.5 fill"},
    {"SixtyFourAndFive", 64 * kMiB + 5,
     "start:计算MD5 draw:0.25 draw:0.5 draw:0.75 draw:1 fill start:计算SHA draw:0.25 draw:0.5 draw:0.75 draw:1 fill "
     "start:计算CRC32 draw:0.25 draw:0.5 fill"},
};

class Stepping : public ::testing::TestWithParam<StripCase> {};

// As a window's timer would: a step at arbitrary moments while the digests race.
TEST_P(Stepping, AtAnyMomentGivesTheScheduledStrip) {
    const File file(GetParam().size);
    onepass::Source source(file.path());
    dt::RecordingSink sink;
    onepass::StageReplay replay(&sink, {true, true, true}, QStringLiteral("MD5"));
    onepass::Hasher hasher(dt::Wanting(true, true, true), source);
    hasher.start();
    std::mt19937 rng(7);
    while (!hasher.finished()) {
        replay.step(hasher);
        ::usleep(useconds_t(rng() % 400));
    }
    EXPECT_TRUE(replay.step(hasher));
    EXPECT_EQ(sink.text(), GetParam().strip);
    EXPECT_EQ(hasher.outcome(onepass::MD).text.toStdString(), dt::SslHex(Algorithm::MD5, file.bytes()));
    EXPECT_EQ(hasher.outcome(onepass::CRC).text.toStdString(), dt::ZlibCrcHex(file.bytes()));
}

// As the file job does: a step whenever the hasher reports, from its threads.
TEST_P(Stepping, OnEveryReportGivesTheScheduledStrip) {
    const File file(GetParam().size);
    onepass::Source source(file.path());
    dt::RecordingSink sink;
    onepass::StageReplay replay(&sink, {true, true, true}, QStringLiteral("MD5"));
    onepass::Hasher hasher(dt::Wanting(true, true, true), source);
    std::mutex mu;
    std::condition_variable cv;
    int reports = 0;
    hasher.setNotify([&] {
        std::lock_guard lock(mu);
        ++reports;
        cv.notify_one();
    });
    hasher.start();
    bool done = false;
    int seen = 0;
    while (!done) {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return reports > seen; })) << sink.text();
        seen = reports;
        lock.unlock();
        done = replay.step(hasher);
    }
    hasher.wait();
    EXPECT_EQ(sink.text(), GetParam().strip);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Stepping, ::testing::ValuesIn(kStrips),
                         [](const auto& p) { return std::string(p.param.name); });

void WaitUntilRead(const onepass::Hasher& hasher, onepass::Slot slot, qint64 bytes) {
    const auto t0 = Clock::now();
    while (hasher.snapshot().done[slot] < bytes && MsSince(t0) < 60000) ::usleep(200);
}

void ExpectFailedRead(const onepass::Hasher& hasher) {
    ASSERT_TRUE(hasher.finished());
    for (onepass::Slot s : {onepass::MD, onepass::SHA, onepass::CRC}) {
        EXPECT_EQ(hasher.outcome(s).text.toStdString(), "None") << s;
        EXPECT_EQ(hasher.outcome(s).end, onepass::StripEnd::Cleared) << s;
    }
}

// MD2 takes a while per megabyte: a cancel in the middle has to stop it there, not at the
// end of the file.
TEST(Cancel, MidReadEndsEveryDigestAsAFailedRead) {
    const File file(96 * kMiB);
    onepass::Source source(file.path());
    onepass::Hasher hasher(dt::Wanting(true, true, true, Algorithm::MD2, Algorithm::SHA512), source);
    hasher.start();
    WaitUntilRead(hasher, onepass::MD, 2 * kMiB);
    ASSERT_LT(hasher.snapshot().done[onepass::MD], 96 * kMiB) << "MD2 finished before the cancel";
    hasher.cancel();
    hasher.wait();
    ExpectFailedRead(hasher);
    EXPECT_LT(hasher.snapshot().done[onepass::MD], 96 * kMiB);
}

struct PromptCase {
    const char* name;
    bool destroyOnly; // no cancel(): the destructor has to stop it
};

class OnePassSparse : public ::testing::TestWithParam<PromptCase> {};

// In the middle of a 6 GiB file, a cancel (or just dropping the hasher) has every thread
// gone well within the 0.3 s a closing window may take.
TEST_P(OnePassSparse, SixGiBStopsPromptly) {
    const SparseFile file(qint64(6) << 30);
    ASSERT_TRUE(file.ok()) << "no room for a sparse file here";
    onepass::Source source(file.path());
    auto hasher = std::make_unique<onepass::Hasher>(dt::Wanting(true, true, true, Algorithm::MD5, Algorithm::SHA1), source);
    hasher->start();
    WaitUntilRead(*hasher, onepass::MD, 64 * kMiB);
    ASSERT_LT(hasher->snapshot().done[onepass::MD], qint64(6) << 30);
    const auto t0 = Clock::now();
    if (!GetParam().destroyOnly) {
        hasher->cancel();
        hasher->wait();
        ExpectFailedRead(*hasher);
    }
    hasher.reset();
    const double ms = MsSince(t0);
    RecordProperty("stop_ms", std::to_string(ms));
    EXPECT_LT(ms, 300.0);
}

INSTANTIATE_TEST_SUITE_P(Ways, OnePassSparse,
                         ::testing::Values(PromptCase{"Cancel", false}, PromptCase{"Destroy", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Thread starts are counted from 0 (the reader); the workers follow in slot order, one
// per wanted digest. The starts whose bit is set fail as a process out of threads does.
std::atomic<int> starts{0};
std::atomic<unsigned> failing{0};

std::thread FailingStarter(std::function<void()> body) {
    const int n = starts++;
    if (failing.load() & (1u << n)) throw std::system_error(EAGAIN, std::generic_category(), "thread limit");
    return std::thread(std::move(body));
}

struct LimitCase {
    const char* name;
    unsigned failing;
    std::array<bool, onepass::kSlots> want;
    bool readerFails;
};

const LimitCase kLimits[] = {
    {"Reader", 1u << 0, {true, true, true}, true},
    {"EverythingFails", ~0u, {true, true, true}, true},
    {"MdWorker", 1u << 1, {true, true, true}, false},
    {"ShaWorker", 1u << 2, {true, true, true}, false},
    {"CrcWorker", 1u << 3, {true, true, true}, false},
    {"MdAndCrcWorkers", (1u << 1) | (1u << 3), {true, true, true}, false},
    {"EveryWorker", ~1u, {true, true, true}, false},
    {"OnlyShaWantedItsWorker", 1u << 1, {false, true, false}, false},
};

class ThreadLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override {
        starts = 0;
        failing = GetParam().failing;
        onepass::SetThreadStarter(&FailingStarter);
    }
    void TearDown() override { onepass::SetThreadStarter(nullptr); }
};

TEST_P(ThreadLimit, DigestsOrACleanFailureNeverAnAbort) {
    const LimitCase& c = GetParam();
    const File file(40 * kMiB + 3);
    onepass::Source source(file.path());
    onepass::Request request = dt::Wanting(c.want[0], c.want[1], c.want[2], Algorithm::MD4, Algorithm::SHA256);
    dt::RecordingSink sink;
    onepass::StageReplay replay(&sink, request.want, QStringLiteral("MD4"));
    onepass::Hasher hasher(request, source);
    std::atomic<int> reports{0};
    hasher.setNotify([&] { ++reports; });
    hasher.start();
    hasher.wait();
    EXPECT_TRUE(hasher.finished());
    EXPECT_TRUE(replay.step(hasher));
    EXPECT_GT(reports.load(), 0) << "the window would never hear of the end";

    QStringList stages;
    const char* draws[] = {"draw:0.4 draw:0.8 ", "draw:0.4 draw:0.8 ", "draw:0.5 "};
    const char* captions[] = {"start:计算MD4 ", "start:计算SHA ", "start:计算CRC32 "};
    const std::string refs[] = {dt::SslHex(Algorithm::MD4, file.bytes()), dt::SslHex(Algorithm::SHA256, file.bytes()),
                                dt::ZlibCrcHex(file.bytes())};
    for (int s = 0; s < onepass::kSlots; ++s) {
        if (!c.want[s]) continue;
        const onepass::Outcome o = hasher.outcome(onepass::Slot(s));
        EXPECT_EQ(o.text.toStdString(), c.readerFails ? "None" : refs[s]) << s;
        stages << QString::fromUtf8(captions[s]) + (c.readerFails ? QStringLiteral("clear") : QString::fromUtf8(draws[s]) + "fill");
    }
    EXPECT_EQ(sink.text(), stages.join(' ').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Starts, ThreadLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& p) { return std::string(p.param.name); });

// A worker that cannot start has its digest computed on the reader; a cancel still stops
// the reader in the middle of it.
TEST(ThreadLimitCancel, InlineDigestsStopOnCancel) {
    starts = 0;
    failing = ~1u;
    onepass::SetThreadStarter(&FailingStarter);
    const File file(96 * kMiB);
    onepass::Source source(file.path());
    onepass::Hasher hasher(dt::Wanting(true, true, true, Algorithm::MD2, Algorithm::SHA1), source);
    hasher.start();
    WaitUntilRead(hasher, onepass::MD, 2 * kMiB);
    hasher.cancel();
    hasher.wait();
    onepass::SetThreadStarter(nullptr);
    ExpectFailedRead(hasher);
    EXPECT_LT(hasher.snapshot().done[onepass::MD], 96 * kMiB);
}

} // namespace
