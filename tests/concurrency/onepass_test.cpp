// SPDX-License-Identifier: GPL-3.0-or-later
// The one-read hasher's threads: the strip it drives does not depend on how its digests
// race or when it is looked at, a cancel stops it in the middle of a file, and a process
// out of threads still gets every digest (or a clean failure) instead of an abort. The
// same holds with an extra digest riding along, whenever its chooser answers.
#include "onepass.h"
#include "failing_starts.h"
#include "support.h"
#include "test_files.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <optional>
#include <thread>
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
        EXPECT_TRUE(testfiles::WriteFile(QFile::decodeName(path_), bytes_));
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
    bool extra;       // SHA512 rides along
};

class OnePassSparse : public ::testing::TestWithParam<PromptCase> {};

// In the middle of a 6 GiB file, a cancel (or just dropping the hasher) has every thread
// gone well within the 0.3 s a closing window may take.
TEST_P(OnePassSparse, SixGiBStopsPromptly) {
    const SparseFile file(qint64(6) << 30);
    ASSERT_TRUE(file.ok()) << "no room for a sparse file here";
    onepass::Source source(file.path());
    onepass::Request request = dt::Wanting(true, true, true, Algorithm::MD5, Algorithm::SHA1);
    if (GetParam().extra)
        request.chooseExtra = [] { return std::optional<onepass::ExtraDigest>({false, Algorithm::SHA512}); };
    auto hasher = std::make_unique<onepass::Hasher>(request, source);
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
                         ::testing::Values(PromptCase{"Cancel", false, false}, PromptCase{"Destroy", true, false},
                                           PromptCase{"CancelWithExtra", false, true},
                                           PromptCase{"DestroyWithExtra", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Thread starts are counted from 0 (the reader); the workers follow in slot order, one
// per wanted digest. The starts whose bit is set fail as a process out of threads does.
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
    void SetUp() override { failing_.emplace(GetParam().failing); }
    void TearDown() override { failing_.reset(); }
    std::optional<FailingStarts> failing_;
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
    const File file(96 * kMiB);
    std::optional<FailingStarts> failing(~1u);
    onepass::Source source(file.path());
    onepass::Hasher hasher(dt::Wanting(true, true, true, Algorithm::MD2, Algorithm::SHA1), source);
    hasher.start();
    WaitUntilRead(hasher, onepass::MD, 2 * kMiB);
    hasher.cancel();
    hasher.wait();
    failing.reset();
    ExpectFailedRead(hasher);
    EXPECT_LT(hasher.snapshot().done[onepass::MD], 96 * kMiB);
}

// --- the extra digest --------------------------------------------------------------

using Extra = std::optional<onepass::ExtraDigest>;
constexpr onepass::ExtraDigest kCrcExtra{true, Algorithm::MD5};
onepass::ExtraDigest Engine(Algorithm a) { return {false, a}; }

std::string ReferenceHex(const onepass::ExtraDigest& e, const QByteArray& bytes) {
    return e.crc ? dt::ZlibCrcHex(bytes) : dt::SslHex(e.algorithm, bytes);
}

// A gate the test opens; the chooser waiting on it owns it with the test, as it may
// outlive the hasher.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false, returned = false;
    int asked = 0;
    void release() {
        std::lock_guard lock(mu);
        open = true;
        cv.notify_all();
    }
    bool waitReturned() {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return returned; });
    }
};

std::function<Extra()> Answering(Extra extra, int delayMs, std::shared_ptr<Gate> gate = nullptr) {
    return [extra, delayMs, gate] {
        if (gate) {
            std::unique_lock lock(gate->mu);
            ++gate->asked;
            // Bounded, so a hasher that waits for its chooser fails the test instead of hanging it.
            gate->cv.wait_for(lock, std::chrono::seconds(3), [&] { return gate->open; });
        }
        if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (gate) {
            std::lock_guard lock(gate->mu);
            gate->returned = true;
            gate->cv.notify_all();
        }
        return extra;
    };
}

struct Played {
    std::string strip;
    std::array<std::string, onepass::kSlots> shown;
    std::string extra;
};

// Steps the strip at arbitrary moments until the hasher is done, as a window's queue would.
Played Play(const QByteArray& path, const onepass::Request& request) {
    onepass::Source source(path);
    dt::RecordingSink sink;
    onepass::StageReplay replay(&sink, request.want, QString::fromLatin1(AlgorithmName(request.md)));
    onepass::Hasher hasher(request, source);
    hasher.start();
    std::mt19937 rng(11);
    const auto t0 = Clock::now();
    while (!hasher.finished() && MsSince(t0) < 60000) {
        replay.step(hasher);
        ::usleep(useconds_t(rng() % 400));
    }
    hasher.wait();
    EXPECT_TRUE(hasher.finished());
    EXPECT_TRUE(replay.step(hasher));
    Played p;
    p.strip = sink.text();
    for (int s = 0; s < onepass::kSlots; ++s)
        if (request.want[s]) p.shown[s] = hasher.outcome(onepass::Slot(s)).text.toStdString();
    p.extra = hasher.outcome(onepass::EXTRA).text.toStdString();
    return p;
}

struct ExtraCase {
    const char* name;
    qint64 size;
    std::array<bool, onepass::kSlots> want;
    Extra extra;
    int delayMs; // before the chooser answers: past the ring's eight buffers, or the whole read
};

const ExtraCase kExtras[] = {
    {"Md4Seventeen", 17 * kMiB, {true, true, true}, Engine(Algorithm::MD4), 0},
    {"Sha256FortyLateAnswer", 40 * kMiB + 3, {true, true, true}, Engine(Algorithm::SHA256), 150},
    {"CrcWithoutTheShownCrc", 40 * kMiB + 3, {true, true, false}, kCrcExtra, 150},
    {"CrcBesideTheShownCrc", 17 * kMiB, {true, true, true}, kCrcExtra, 0},
    {"Sha512AnsweredAfterTheRead", 3 * kMiB + 1, {true, true, true}, Engine(Algorithm::SHA512), 150},
    {"Md2Alongside", 2 * kMiB + 5, {true, true, true}, Engine(Algorithm::MD2), 0},
    {"Md5OfAnEmptyFile", 0, {true, true, true}, Engine(Algorithm::MD5), 50},
    {"NoneChosen", 17 * kMiB, {true, true, true}, std::nullopt, 100},
    {"OnlyTheExtra", 9 * kMiB, {false, false, false}, Engine(Algorithm::SHA1), 0},
};

class ExtraDigests : public ::testing::TestWithParam<ExtraCase> {};

// The extra digest is right from the file's first byte however late its chooser answers,
// and the shown digests and their strip are exactly those of a hasher without it.
TEST_P(ExtraDigests, RightAndInvisibleOnTheStrip) {
    const ExtraCase& c = GetParam();
    const File file(c.size);
    onepass::Request plain = dt::Wanting(c.want[0], c.want[1], c.want[2], Algorithm::MD5, Algorithm::SHA1);
    onepass::Request request = plain;
    request.chooseExtra = Answering(c.extra, c.delayMs);
    const Played without = Play(file.path(), plain);
    const Played with = Play(file.path(), request);
    EXPECT_EQ(with.strip, without.strip);
    EXPECT_EQ(with.shown, without.shown);
    const std::string refs[] = {dt::SslHex(Algorithm::MD5, file.bytes()), dt::SslHex(Algorithm::SHA1, file.bytes()),
                                dt::ZlibCrcHex(file.bytes())};
    for (int s = 0; s < onepass::kSlots; ++s) {
        if (c.want[s]) {
            EXPECT_EQ(with.shown[s], refs[s]) << s;
        }
    }
    EXPECT_EQ(with.extra, c.extra ? ReferenceHex(*c.extra, file.bytes()) : "None");
    EXPECT_EQ(without.extra, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtraDigests, ::testing::ValuesIn(kExtras),
                         [](const auto& p) { return std::string(p.param.name); });

// Until the chooser answers, the reader goes no further than its ring of eight 1 MiB
// buffers: the extra digest may still need the first of them.
TEST(ExtraChooser, UnansweredHoldsTheReadAtTheRing) {
    const File file(40 * kMiB);
    onepass::Source source(file.path());
    auto gate = std::make_shared<Gate>();
    onepass::Request request = dt::Wanting(true, true, true);
    request.chooseExtra = Answering(Engine(Algorithm::SHA256), 0, gate);
    onepass::Hasher hasher(request, source);
    hasher.start();
    WaitUntilRead(hasher, onepass::MD, 8 * kMiB);
    ::usleep(100000);
    EXPECT_EQ(hasher.snapshot().done[onepass::MD], 8 * kMiB);
    EXPECT_FALSE(hasher.finished());
    gate->release();
    hasher.wait();
    EXPECT_EQ(hasher.outcome(onepass::EXTRA).text.toStdString(), dt::SslHex(Algorithm::SHA256, file.bytes()));
    EXPECT_EQ(hasher.outcome(onepass::MD).text.toStdString(), dt::SslHex(Algorithm::MD5, file.bytes()));
}

class ChooserStuck : public ::testing::TestWithParam<PromptCase> {};

// A chooser that does not answer (a slow folder) never holds up a cancel: the hasher
// stops and goes at once, and the chooser finishes later on its own.
TEST_P(ChooserStuck, CancelDoesNotWaitForIt) {
    const File file(20 * kMiB);
    auto source = std::make_unique<onepass::Source>(file.path());
    auto gate = std::make_shared<Gate>();
    onepass::Request request = dt::Wanting(true, true, true);
    request.chooseExtra = Answering(Engine(Algorithm::SHA512), 0, gate);
    auto hasher = std::make_unique<onepass::Hasher>(request, *source);
    hasher->start();
    WaitUntilRead(*hasher, onepass::MD, 8 * kMiB);
    const auto t0 = Clock::now();
    if (!GetParam().destroyOnly) {
        hasher->cancel();
        hasher->wait();
        ExpectFailedRead(*hasher);
        EXPECT_EQ(hasher->outcome(onepass::EXTRA).text.toStdString(), "None");
        EXPECT_TRUE(hasher->finished());
    }
    hasher.reset();
    source.reset();
    const double ms = MsSince(t0);
    EXPECT_LT(ms, 300.0);
    {
        std::lock_guard lock(gate->mu);
        EXPECT_EQ(gate->asked, 1);
    }
    gate->release();
    EXPECT_TRUE(gate->waitReturned());
}

INSTANTIATE_TEST_SUITE_P(Ways, ChooserStuck,
                         ::testing::Values(PromptCase{"Cancel", false, true}, PromptCase{"Destroy", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A slow extra digest sets the read's pace like any other, and a cancel stops it there.
TEST(Cancel, MidReadStopsASlowExtraDigest) {
    const File file(96 * kMiB);
    onepass::Source source(file.path());
    onepass::Request request = dt::Wanting(true, true, true, Algorithm::MD5, Algorithm::SHA1);
    request.chooseExtra = Answering(Engine(Algorithm::MD2), 0);
    onepass::Hasher hasher(request, source);
    hasher.start();
    WaitUntilRead(hasher, onepass::MD, 10 * kMiB);
    ASSERT_LT(hasher.snapshot().done[onepass::MD], 96 * kMiB) << "MD2 finished before the cancel";
    hasher.cancel();
    hasher.wait();
    ExpectFailedRead(hasher);
    EXPECT_EQ(hasher.outcome(onepass::EXTRA).text.toStdString(), "None");
    EXPECT_EQ(hasher.outcome(onepass::EXTRA).end, onepass::StripEnd::Cleared);
}

struct ExtraLimitCase {
    const char* name;
    unsigned failing; // starts: 0 reader, 1-3 the shown digests' workers, 4 the chooser, 5 the extra's worker
    int delayMs;
    bool readerFails;
};

const ExtraLimitCase kExtraLimits[] = {
    {"Reader", 1u << 0, 0, true},
    {"Chooser", 1u << 4, 0, false},
    {"ExtraWorkerAfterALateAnswer", 1u << 5, 150, false},
    {"ChooserAndExtraWorker", (1u << 4) | (1u << 5), 0, false},
    {"EveryWorker", ~1u, 0, false},
};

class ExtraThreadLimit : public ::testing::TestWithParam<ExtraLimitCase> {};

// Out of threads, the chooser is asked on the reader and the extra digest is computed
// there (catching up on the buffers read before the answer); the strip does not change.
TEST_P(ExtraThreadLimit, ExtraDigestOrACleanFailure) {
    const ExtraLimitCase& c = GetParam();
    const File file(40 * kMiB + 3);
    onepass::Request plain = dt::Wanting(true, true, true, Algorithm::MD4, Algorithm::SHA1);
    const Played without = Play(file.path(), plain);
    auto gate = std::make_shared<Gate>();
    gate->open = true;
    onepass::Request request = plain;
    request.chooseExtra = Answering(Engine(Algorithm::SHA256), c.delayMs, gate);
    std::optional<FailingStarts> failing(c.failing);
    const Played with = Play(file.path(), request);
    failing.reset();
    std::lock_guard lock(gate->mu);
    if (c.readerFails) {
        EXPECT_EQ(with.strip, "start:计算MD4 clear start:计算SHA clear start:计算CRC32 clear");
        EXPECT_EQ(with.extra, "None");
        EXPECT_EQ(gate->asked, 0);
        return;
    }
    EXPECT_EQ(with.strip, without.strip);
    EXPECT_EQ(with.shown, without.shown);
    EXPECT_EQ(with.extra, dt::SslHex(Algorithm::SHA256, file.bytes()));
    EXPECT_EQ(gate->asked, 1);
}

INSTANTIATE_TEST_SUITE_P(Starts, ExtraThreadLimit, ::testing::ValuesIn(kExtraLimits),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
