// SPDX-License-Identifier: GPL-3.0-or-later
#include "checksum_list.h"
#include "list_file.h"
#include "list_verify.h"
#include "thread_start.h"
#include "byte_named_files.h"
#include "thread_count.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace std::string_literals;
using listverify::EntryResult;
using listverify::Outcome;
using listverify::Verification;
using CA = Algorithm;
using Clock = std::chrono::steady_clock;

namespace {

struct TempDir : bytefiles::TempDir {
    TempDir() : bytefiles::TempDir("list-verify") {}
};
using bytefiles::ReadFile;
using bytefiles::RunTool;
using bytefiles::WriteFile;

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

std::string Md5Hex(std::string_view content) {
    return QCryptographicHash::hash(QByteArrayView(content.data(), qsizetype(content.size())), QCryptographicHash::Md5)
        .toHex()
        .toUpper()
        .toStdString();
}

// Collects everything a job hands back the way the window does: takeReady() only after a
// notify, and a notify must never come while the previous one is still uncollected.
struct Drained {
    std::vector<EntryResult> results;
    bool finished = false;
    int notifies = 0;
    int takes = 0;
    bool floodSeen = false; // a notify came before the previous one was collected
};

class Collector {
public:
    std::function<void()> notifier() {
        return [this] {
            std::lock_guard lock(mu_);
            if (pending_) flood_ = true;
            pending_ = true;
            ++notifies_;
            cv_.notify_all();
        };
    }
    // Drains until the job says it is finished or the deadline passes; pause is spent
    // after each notify before collecting, as a busy GUI thread would.
    Drained drain(Verification& job, std::chrono::milliseconds timeout = 20s, std::chrono::milliseconds pause = 0ms) {
        Drained out;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard lock(mu_);
                pending_ = false; // before takeReady: from then on a new notify is due
            }
            Verification::Batch batch = job.takeReady();
            ++out.takes;
            for (auto& r : batch.results) out.results.push_back(std::move(r));
            if (batch.finished) {
                out.finished = true;
                break;
            }
            std::unique_lock lock(mu_);
            if (!cv_.wait_until(lock, deadline, [this] { return pending_; })) break;
            lock.unlock();
            if (pause > 0ms) std::this_thread::sleep_for(pause);
        }
        std::lock_guard lock(mu_);
        out.notifies = notifies_;
        out.floodSeen = flood_;
        return out;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool pending_ = false;
    bool flood_ = false;
    int notifies_ = 0;
};

std::string LowerHex(const std::string& hex) { return QByteArray::fromStdString(hex).toLower().toStdString(); }

// ---- lists written by the usual tools ----

struct ToolCase {
    const char* label;
    std::vector<std::string> argv; // the files' names follow
    const char* listName;
    CA algorithm;
    bool newlineName; // the tool writes a name with a line break so that it reads back
};

class ToolLists : public ::testing::TestWithParam<ToolCase> {};

// Every kind of entry in one list written by the real tool: names with blanks, quotes,
// a line break and bytes that are not UTF-8, a file in a subfolder, an empty file, one
// changed after listing, one removed, one turned into a FIFO and one into a folder. The
// outcomes come in list order, each with the entry's name as the list gives it and what
// the file gave now: the listed digest for a match, another for a change, none at all
// for what cannot be read.
TEST_P(ToolLists, EveryEntryInListOrderWithItsOutcome) {
    const ToolCase& c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);

    struct File {
        std::string name, content;
        Outcome outcome;
    };
    std::vector<File> files = {
        {"plain.txt", "plain\n", Outcome::Match},
        {"with space.txt", "two words", Outcome::Match},
        {"q\"u'o.txt", "quoted", Outcome::Match},
        {"new\nline.txt", "broken", Outcome::Match},
        {"bad\xff\xfe.bin", std::string("\0\1\2", 3), Outcome::Match},
        {"sub/inner.txt", "inside", Outcome::Match},
        {"empty", "", Outcome::Match},
        {"changed.txt", "before", Outcome::Mismatch},
        {"removed.txt", "gone", Outcome::Unreadable},
        {"fifo", "was a file", Outcome::Unreadable},
        {"folder", "was a file", Outcome::Unreadable},
    };
    if (!c.newlineName) std::erase_if(files, [](const File& f) { return f.name.find('\n') != std::string::npos; });
    std::vector<std::string> argv = c.argv;
    for (const File& f : files) {
        ASSERT_TRUE(WriteFile(dir / f.name, f.content)) << f.name;
        argv.push_back(f.name);
    }
    const std::string listPath = dir / c.listName;
    ASSERT_TRUE(RunTool(dir.path(), argv, listPath)) << c.label;

    ASSERT_TRUE(WriteFile(dir / "changed.txt", "after"));
    for (File& f : files)
        if (f.name == "changed.txt") f.content = "after";
    ASSERT_EQ(::unlink((dir / "removed.txt").c_str()), 0);
    ASSERT_EQ(::unlink((dir / "fifo").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::unlink((dir / "folder").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);

    const ChecksumListFile list = ReadChecksumList(listPath);
    ASSERT_EQ(list.status, ChecksumListStatus::Ok);
    ASSERT_EQ(list.list.entries.size(), files.size()) << ReadFile(listPath);
    EXPECT_EQ(listverify::ProblemOf(list), listverify::ListProblem::None);
    const int unreadableLines = list.list.unreadableLines;

    Collector collector;
    Verification job(list.list, listPath, collector.notifier());
    const Drained got = collector.drain(job);
    ASSERT_TRUE(got.finished) << "the job did not finish: a FIFO or folder hung it";
    ASSERT_EQ(got.results.size(), files.size());

    qint64 counts[3] = {};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        const EntryResult& r = got.results[i];
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.algorithm, c.algorithm);
        EXPECT_EQ(r.outcome, f.outcome) << f.name;
        EXPECT_EQ(r.name.toStdString(), f.name);
        ++counts[int(f.outcome)];
        const std::string listed = LowerHex(list.list.entries[i].digest);
        const std::string gave = r.digest.toHex().toStdString();
        switch (f.outcome) {
        case Outcome::Match: EXPECT_EQ(gave, listed) << f.name; break;
        case Outcome::Mismatch: EXPECT_FALSE(gave.empty() || gave == listed) << f.name; break;
        case Outcome::Unreadable: EXPECT_EQ(gave, "") << f.name; break;
        }
        if (c.algorithm == CA::MD5 && f.outcome != Outcome::Unreadable) {
            EXPECT_EQ(gave, LowerHex(Md5Hex(f.content))) << f.name;
        }
    }

    const listverify::Tally tally = job.tally();
    EXPECT_EQ(tally.matched, counts[int(Outcome::Match)]);
    EXPECT_EQ(tally.mismatched, 1);
    EXPECT_EQ(tally.unreadable, 3);
    EXPECT_EQ(tally.unreadableLines, unreadableLines);
    EXPECT_EQ(tally.unsupportedLines, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolLists,
    ::testing::Values(ToolCase{"md5sum", {"md5sum", "--"}, "MD5SUMS", CA::MD5, true},
                      ToolCase{"sha256sum_tag", {"sha256sum", "--tag", "--"}, "SHA256SUMS", CA::SHA256, true},
                      ToolCase{"cksum_sha512", {"cksum", "-a", "sha512", "--"}, "CHECKSUM", CA::SHA512, true},
                      ToolCase{"rhash_sfv", {"rhash", "--sfv", "--"}, "files.sfv", CA::CRC32, false},
                      ToolCase{"b2sum", {"b2sum", "--"}, "B2SUMS", CA::BLAKE2b512, true},
                      ToolCase{"b2sum_l128", {"b2sum", "-l", "128", "--"}, "B2SUMS", CA::BLAKE2b128, true},
                      ToolCase{"sha224sum", {"sha224sum", "--"}, "SHA224SUMS", CA::SHA224, true},
                      ToolCase{"openssl_sha3_256", {"openssl", "dgst", "-sha3-256", "-r", "--"}, "files.sha3-256",
                               CA::SHA3_256, false},
                      ToolCase{"xxhsum_h1", {"xxhsum", "-H1", "--"}, "files.xxh64", CA::XXH64, false},
                      ToolCase{"xxhsum_h3", {"xxhsum", "-H3", "--"}, "CHECKSUM", CA::XXH3, false}),
    [](const ::testing::TestParamInfo<ToolCase>& row) { return std::string(row.param.label); });

// Lines that gave no entry are counted: one that reads as nothing, one for an algorithm
// we lack.
TEST(ListVerify, SummaryCountsLinesWithoutEntries) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a", "abc"));
    const std::string listPath = dir / "MD5SUMS";
    ASSERT_TRUE(WriteFile(listPath, "900150983cd24fb0d6963f7d28e17f72  a\n"
                                    "this is no checksum line\n"
                                    "SHA224 (a) = 23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7\n"
                                    "BLAKE3 (a) = 6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85\n"));
    const ChecksumListFile list = ReadChecksumList(listPath);
    ASSERT_EQ(list.status, ChecksumListStatus::Ok);
    Collector collector;
    Verification job(list.list, listPath, collector.notifier());
    ASSERT_TRUE(collector.drain(job).finished);
    const listverify::Tally tally = job.tally();
    EXPECT_EQ(tally.matched, 2); // the SHA224 line too
    EXPECT_EQ(tally.mismatched, 0);
    EXPECT_EQ(tally.unreadable, 0);
    EXPECT_EQ(tally.unreadableLines, 1);
    EXPECT_EQ(tally.unsupportedLines, 1);
}

// ---- a list that cannot be verified at all ----

using listverify::ListProblem;

struct ProblemCase {
    const char* label;
    std::function<bool(const std::string& path)> make; // makes what the list path names
    const char* listName;
    ListProblem expected;
};

class ListProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ListProblems, OneReason) {
    const ProblemCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / c.listName;
    ASSERT_TRUE(c.make(path));
    const ChecksumListFile list = ReadChecksumList(path); // a FIFO must not block here
    EXPECT_EQ(listverify::ProblemOf(list), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListProblems,
    ::testing::Values(
        ProblemCase{"missing", [](const std::string&) { return true; }, "MD5SUMS", ListProblem::Unreadable},
        ProblemCase{"missing_control_name", [](const std::string&) { return true; }, "bad\nname.md5",
                    ListProblem::Unreadable},
        ProblemCase{"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "MD5SUMS",
                    ListProblem::Unreadable},
        ProblemCase{"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "MD5SUMS",
                    ListProblem::Unreadable},
        ProblemCase{"over_16_MiB",
                    [](const std::string& p) {
                        return WriteFile(p, "") && ::truncate(p.c_str(), kMaxChecksumListBytes + 1) == 0;
                    },
                    "MD5SUMS", ListProblem::Unreadable},
        ProblemCase{"no_entries", [](const std::string& p) { return WriteFile(p, "# nothing here\n\n"); }, "MD5SUMS",
                    ListProblem::NoEntries},
        ProblemCase{"verifiable",
                    [](const std::string& p) { return WriteFile(p, "900150983cd24fb0d6963f7d28e17f72  a\n"); },
                    "MD5SUMS", ListProblem::None}),
    [](const ::testing::TestParamInfo<ProblemCase>& row) { return std::string(row.param.label); });

// ---- the digest of one file ----

struct DigestCase {
    CA algorithm;
    const char* abc;                // the published digest of "abc"
    std::vector<std::string> tool;  // prints the digest of the file named last; empty: none
};

class FileDigests : public ::testing::TestWithParam<DigestCase> {};

// A three-byte file against the published vectors, and a file over three read chunks
// against an outside tool.
TEST_P(FileDigests, AgreeWithPublishedVectorsAndTools) {
    const DigestCase& c = GetParam();
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "abc", "abc"));
    EXPECT_EQ(listverify::FileDigestOf(Bytes(dir / "abc"), c.algorithm).toHex().toStdString(), c.abc);
    if (c.tool.empty()) return;
    std::string big((3 << 20) + 7, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
    ASSERT_TRUE(WriteFile(dir / "big", big));
    std::vector<std::string> argv = c.tool;
    argv.push_back("big");
    ASSERT_TRUE(RunTool(dir.path(), argv, dir / "out"));
    const std::string printed = ReadFile(dir / "out");
    const std::string got = listverify::FileDigestOf(Bytes(dir / "big"), c.algorithm).toHex().toStdString();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(printed.substr(0, got.size()), got);
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, FileDigests,
    ::testing::Values(
        DigestCase{CA::MD5, "900150983cd24fb0d6963f7d28e17f72", {"md5sum"}},
        DigestCase{CA::MD4, "a448017aaf21d8525fc10ae87aa6729d", {"rhash", "-p", "%{md4}\\n"}},
        DigestCase{CA::MD2, "da853b0d3f88d99b30283a69e6ded6bb", {}},
        DigestCase{CA::SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d", {"sha1sum"}},
        DigestCase{CA::SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", {"sha256sum"}},
        DigestCase{CA::SHA384,
                   "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
                   {"sha384sum"}},
        DigestCase{CA::SHA512,
                   "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                   "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
                   {"sha512sum"}},
        DigestCase{CA::CRC32, "352441c2", {"rhash", "-p", "%{crc32}\\n"}}),
    [](const ::testing::TestParamInfo<DigestCase>& row) { return std::string(AlgorithmName(row.param.algorithm)); });

struct FailureCase {
    const char* label;
    std::function<std::string(const TempDir&)> make; // the path to hash
    bool stopFirst;
};

class FileDigestFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileDigestFailures, GiveNothing) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const std::string path = c.make(dir);
    ASSERT_FALSE(path.empty());
    const std::atomic<bool> stop{c.stopFirst};
    for (CA a : {CA::MD5, CA::SHA256, CA::CRC32})
        EXPECT_TRUE(listverify::FileDigestOf(Bytes(path), a, &stop).isEmpty()) << AlgorithmName(a);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileDigestFailures,
    ::testing::Values(FailureCase{"missing", [](const TempDir& d) { return d / "none"; }, false},
                      FailureCase{"folder", [](const TempDir& d) { return d.path(); }, false},
                      FailureCase{"fifo",
                                  [](const TempDir& d) {
                                      return ::mkfifo((d / "p").c_str(), 0644) == 0 ? d / "p" : "";
                                  },
                                  false},
                      FailureCase{"device", [](const TempDir&) { return "/dev/zero"s; }, false},
                      FailureCase{"stopped", [](const TempDir& d) { return WriteFile(d / "f", "abc") ? d / "f" : ""; },
                                  true}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.label); });

// ---- the job ----

// n files "f0".."f{n-1}" of a few bytes each and their MD5 list.
ChecksumList SmallFilesList(const TempDir& dir, int n) {
    std::string list;
    for (int i = 0; i < n; ++i) {
        const std::string name = "f" + std::to_string(i), content = "content " + std::to_string(i);
        if (!WriteFile(dir / name, content)) return {};
        list += Md5Hex(content) + "  " + name + "\n";
    }
    return ParseChecksumList(list, "MD5SUMS");
}

// The first entry is held back while every other one is hashed: nothing is handed back
// and nobody is told until it is done, and then all come in list order.
TEST(ListVerifyJob, SlowFirstEntryKeepsListOrder) {
    TempDir dir;
    constexpr int kCount = 40;
    const ChecksumList list = SmallFilesList(dir, kCount);
    ASSERT_EQ(list.entries.size(), std::size_t(kCount));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> claimed{0};
    listverify::VerifyOptions options;
    options.workers = 4;
    options.beforeHash = [&](std::size_t i) {
        ++claimed;
        if (i == 0) released.wait_for(10s);
    };
    Collector collector;
    Verification job(list, dir / "MD5SUMS", collector.notifier(), options);
    const auto deadline = Clock::now() + 10s;
    while (claimed < kCount && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(claimed, kCount);
    std::this_thread::sleep_for(100ms); // the other workers finish the rest meanwhile
    const Verification::Batch early = job.takeReady();
    EXPECT_TRUE(early.results.empty());
    EXPECT_FALSE(early.finished);
    release.set_value();
    const Drained got = collector.drain(job);
    ASSERT_TRUE(got.finished);
    ASSERT_EQ(got.results.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(got.results[i].index, std::size_t(i));
        EXPECT_EQ(got.results[i].name, QByteArray("f") + QByteArray::number(i));
        EXPECT_EQ(got.results[i].outcome, Outcome::Match);
    }
    // Everything after the held entry was ready at once: one notify brings it all.
    EXPECT_EQ(got.notifies, 1);
}

// Thousands of small files: a notify never comes while the previous one is uncollected,
// so a GUI thread that is slow to collect gets a few calls, each with many blocks.
TEST(ListVerifyJob, OneNotifyPerCollection) {
    TempDir dir;
    constexpr int kCount = 3000;
    const ChecksumList list = SmallFilesList(dir, kCount);
    ASSERT_EQ(list.entries.size(), std::size_t(kCount));
    Collector collector;
    Verification job(list, dir / "MD5SUMS", collector.notifier());
    const Drained got = collector.drain(job, 60s, 2ms);
    ASSERT_TRUE(got.finished);
    ASSERT_EQ(got.results.size(), std::size_t(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(got.results[i].index, std::size_t(i));
    EXPECT_FALSE(got.floodSeen);
    EXPECT_LE(got.notifies, got.takes);
    EXPECT_EQ(job.tally().matched, kCount);
}

// A 6 GiB sparse file being hashed is abandoned as soon as the job goes: the destructor
// returns within a fraction of a second, and the abandoned entry is never reported.
TEST(ListVerifyJob, SparseFileAbandonedOnDestruction) {
    TempDir dir;
    const std::string big = dir / "big.bin";
    ASSERT_TRUE(WriteFile(big, ""));
    ASSERT_EQ(::truncate(big.c_str(), qint64(6) << 30), 0);
    const ChecksumList list = ParseChecksumList("00000000000000000000000000000000  big.bin\n"
                                                "900150983cd24fb0d6963f7d28e17f72  other\n",
                                                "MD5SUMS");
    ASSERT_EQ(list.entries.size(), 2u);
    std::atomic<bool> started{false};
    listverify::VerifyOptions options;
    options.workers = 1;
    options.beforeHash = [&](std::size_t) { started = true; };
    Collector collector;
    auto job = std::make_unique<Verification>(list, dir / "MD5SUMS", collector.notifier(), options);
    const auto deadline = Clock::now() + 10s;
    while (!started && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(50ms); // well into the file
    EXPECT_TRUE(job->takeReady().results.empty());
    const auto t0 = Clock::now();
    job.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.3);
}

// The same file through FileDigestOf alone: a stop flag raised mid-way ends it at once.
TEST(ListVerifyJob, SparseFileDigestStopsWithItsFlag) {
    TempDir dir;
    const std::string big = dir / "big.bin";
    ASSERT_TRUE(WriteFile(big, ""));
    ASSERT_EQ(::truncate(big.c_str(), qint64(6) << 30), 0);
    for (CA a : {CA::SHA512, CA::CRC32}) {
        std::atomic<bool> stop{false};
        std::atomic<qint64> stoppedAt{0};
        std::thread stopper([&] {
            std::this_thread::sleep_for(50ms);
            stoppedAt = Clock::now().time_since_epoch().count();
            stop = true;
        });
        const QByteArray digest = listverify::FileDigestOf(Bytes(big), a, &stop);
        const auto end = Clock::now().time_since_epoch().count();
        stopper.join();
        EXPECT_TRUE(digest.isEmpty()) << AlgorithmName(a);
        EXPECT_LT(double(end - stoppedAt) * Clock::period::num / Clock::period::den, 0.3) << AlgorithmName(a);
    }
}

// ---- threads that cannot be started ----

struct StartCase {
    const char* label;
    int workers;  // asked for
    int entries;
    int failAt;   // the failing thread creation, 1-based; 0: none fails, -1: every one
    int expected; // workers that run
};

class ThreadStartFailures : public ::testing::TestWithParam<StartCase> {};

TEST_P(ThreadStartFailures, FewerWorkersOrOneFailure) {
    const StartCase& c = GetParam();
    TempDir dir;
    const ChecksumList list = SmallFilesList(dir, c.entries);
    ASSERT_EQ(list.entries.size(), std::size_t(c.entries));
    listverify::VerifyOptions options;
    options.workers = c.workers;
    std::optional<ThreadStartRefusal> refusal(std::in_place, [&](int n) { return c.failAt < 0 || n + 1 == c.failAt; });
    Collector collector;
    Verification job(list, dir / "MD5SUMS", collector.notifier(), options);
    refusal.reset();
    EXPECT_EQ(job.workers(), c.expected);
    EXPECT_EQ(job.startFailed(), c.expected == 0);
    const Drained got = collector.drain(job);
    EXPECT_TRUE(got.finished);
    if (c.expected == 0) {
        EXPECT_TRUE(got.results.empty());
        EXPECT_EQ(got.notifies, 0);
        return;
    }
    ASSERT_EQ(got.results.size(), std::size_t(c.entries));
    for (int i = 0; i < c.entries; ++i) {
        EXPECT_EQ(got.results[i].index, std::size_t(i));
        EXPECT_EQ(got.results[i].outcome, Outcome::Match);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ThreadStartFailures,
    ::testing::Values(StartCase{"all_start", 4, 20, 0, 4}, StartCase{"first_fails", 4, 20, 1, 0},
                      StartCase{"second_fails", 4, 20, 2, 1}, StartCase{"last_fails", 4, 20, 4, 3},
                      StartCase{"none_start", 4, 20, -1, 0}, StartCase{"fewer_entries_than_workers", 8, 3, 0, 3}),
    [](const ::testing::TestParamInfo<StartCase>& row) { return std::string(row.param.label); });

// ---- a list read as it is verified ----

// The job's threads, the list's reader among them, are gone again.
bool ThreadsBackTo(int count, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    while (ThreadCount() > count) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Entries cycling over five files, one of each outcome and kind: a match, a changed file,
// a removed one, a FIFO and a folder; after every hundredth a line that reads as nothing
// and one for an algorithm we lack.
struct CycleList {
    static constexpr int kCycle = 5;
    std::string path;
    int entries = 0;
    static Outcome OutcomeOf(std::size_t i) {
        static constexpr Outcome kOutcomes[kCycle] = {Outcome::Match, Outcome::Mismatch, Outcome::Unreadable,
                                                      Outcome::Unreadable, Outcome::Unreadable};
        return kOutcomes[i % kCycle];
    }
    static std::string NameOf(std::size_t i) {
        static const char* const kNames[kCycle] = {"same.txt", "changed.txt", "gone.txt", "fifo", "folder"};
        return kNames[i % kCycle];
    }
};

CycleList MakeCycleList(const TempDir& dir, int entries) {
    CycleList list;
    list.path = dir / "MD5SUMS";
    list.entries = entries;
    if (!WriteFile(dir / "same.txt", "same") || !WriteFile(dir / "changed.txt", "after") ||
        ::mkfifo((dir / "fifo").c_str(), 0644) != 0 || ::mkdir((dir / "folder").c_str(), 0755) != 0)
        return {};
    std::string text;
    for (int i = 0; i < entries; ++i) {
        const std::string name = CycleList::NameOf(std::size_t(i));
        text += Md5Hex(name == "changed.txt" ? "before" : name == "same.txt" ? "same" : name) + "  " + name + "\n";
        if (i % 100 == 99) text += "no checksum here\nBLAKE3 (x) = " + std::string(64, 'a') + "\n";
    }
    if (!WriteFile(list.path, text)) return {};
    return list;
}

// A list verified as it is read gives what the same list read whole gives: every entry in
// order with its outcome, the counts, the lines without entries; and one notify at most
// per collection.
TEST(StreamedVerification, SameAsTheWholeList) {
    TempDir dir;
    constexpr int kEntries = 20000;
    const CycleList list = MakeCycleList(dir, kEntries);
    ASSERT_FALSE(list.path.empty());
    Collector streamedCollector;
    Verification streamed(list.path, streamedCollector.notifier());
    const Drained got = streamedCollector.drain(streamed, 60s, 1ms);
    ASSERT_TRUE(got.finished);
    EXPECT_FALSE(got.floodSeen);
    ASSERT_EQ(got.results.size(), std::size_t(kEntries));
    for (std::size_t i = 0; i < got.results.size(); ++i) {
        const EntryResult& r = got.results[i];
        ASSERT_EQ(r.index, i);
        ASSERT_EQ(r.name.toStdString(), CycleList::NameOf(i)) << i;
        ASSERT_EQ(r.outcome, CycleList::OutcomeOf(i)) << i;
    }
    const listverify::Tally tally = streamed.tally();
    EXPECT_EQ(tally.matched, kEntries / 5);
    EXPECT_EQ(tally.mismatched, kEntries / 5);
    EXPECT_EQ(tally.unreadable, 3 * kEntries / 5);
    EXPECT_EQ(tally.unreadableLines, kEntries / 100);
    EXPECT_EQ(tally.unsupportedLines, kEntries / 100);

    const ChecksumListFile file = ReadChecksumList(list.path);
    ASSERT_EQ(file.status, ChecksumListStatus::Ok);
    Collector wholeCollector;
    Verification whole(file.list, list.path, wholeCollector.notifier());
    const Drained expected = wholeCollector.drain(whole);
    ASSERT_TRUE(expected.finished);
    ASSERT_EQ(expected.results.size(), got.results.size());
    for (std::size_t i = 0; i < got.results.size(); ++i) {
        ASSERT_EQ(got.results[i].digest, expected.results[i].digest) << i;
        ASSERT_EQ(got.results[i].algorithm, expected.results[i].algorithm) << i;
    }
    const listverify::Tally wholeTally = whole.tally();
    EXPECT_EQ(wholeTally.unreadableLines, tally.unreadableLines);
    EXPECT_EQ(wholeTally.unsupportedLines, tally.unsupportedLines);
}

// A consumer that does not collect holds the workers at the window: exactly
// kVerifyWindow entries are taken on, however long it waits; collecting lets the rest
// through.
TEST(StreamedVerification, WorkersWaitForTheConsumer) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a", "abc"));
    const std::string line = Md5Hex("abc") + "  a\n";
    const std::size_t count = 2 * listverify::kVerifyWindow + 100;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += line;
    ASSERT_TRUE(WriteFile(dir / "MD5SUMS", text));
    std::atomic<std::size_t> claimed{0};
    listverify::VerifyOptions options;
    options.beforeHash = [&](std::size_t) { ++claimed; };
    Collector collector;
    Verification job(dir / "MD5SUMS", collector.notifier(), options);
    const auto deadline = Clock::now() + 30s;
    while (claimed < listverify::kVerifyWindow && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms); // they would go on meanwhile if nothing held them
    EXPECT_EQ(claimed.load(), listverify::kVerifyWindow);
    const Drained got = collector.drain(job, 60s);
    ASSERT_TRUE(got.finished);
    EXPECT_EQ(got.results.size(), count);
    EXPECT_EQ(job.tally().matched, qint64(count));
}

// Cancelled in the middle of a long list, the job goes at once and tells nobody anything
// afterwards; its reader stops too.
TEST(StreamedVerification, CancelMidList) {
    TempDir dir;
    const CycleList list = MakeCycleList(dir, 60000);
    ASSERT_FALSE(list.path.empty());
    const int threadsBefore = ThreadCount();
    auto notifies = std::make_shared<std::atomic<int>>(0);
    auto job = std::make_unique<Verification>(list.path, [notifies] { ++*notifies; });
    std::size_t taken = 0;
    const auto deadline = Clock::now() + 30s;
    while (taken < 2000 && Clock::now() < deadline) {
        taken += job->takeReady().results.size();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(taken, 2000u);
    const auto t0 = Clock::now();
    job->cancel();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.05);
    EXPECT_FALSE(job->takeReady().finished);
    job.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.3);
    const int told = *notifies;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(*notifies, told);
    EXPECT_TRUE(ThreadsBackTo(threadsBefore)) << ThreadCount() << " threads, " << threadsBefore << " before";
}

struct StreamProblemCase {
    const char* label;
    std::function<bool(const std::string& path)> make;
    ListProblem expected;
};

void PrintTo(const StreamProblemCase& c, std::ostream* os) { *os << c.label; }

class StreamedProblems : public ::testing::TestWithParam<StreamProblemCase> {};

// A list that cannot be read, or gives no entry, ends the job with that and nothing else.
TEST_P(StreamedProblems, FinishWithTheProblemOnly) {
    const StreamProblemCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "MD5SUMS";
    ASSERT_TRUE(c.make(path));
    Collector collector;
    Verification job(path, collector.notifier()); // a FIFO must not block here
    EXPECT_FALSE(job.startFailed());
    Verification::Batch last;
    std::size_t results = 0;
    const auto deadline = Clock::now() + 20s;
    for (;;) {
        last = job.takeReady();
        results += last.results.size();
        if (last.finished || Clock::now() > deadline) break;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(last.finished);
    EXPECT_EQ(last.problem, c.expected);
    // The one entry of the list that has one: its file is not there.
    const std::size_t entries = c.expected == ListProblem::None ? 1 : 0;
    EXPECT_EQ(results, entries);
    EXPECT_EQ(job.tally().unreadable, qint64(entries));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, StreamedProblems,
    ::testing::Values(
        StreamProblemCase{"missing", [](const std::string&) { return true; }, ListProblem::Unreadable},
        StreamProblemCase{"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; },
                          ListProblem::Unreadable},
        StreamProblemCase{"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
                          ListProblem::Unreadable},
        StreamProblemCase{"device", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
                          ListProblem::Unreadable},
        StreamProblemCase{"empty", [](const std::string& p) { return WriteFile(p, ""); }, ListProblem::NoEntries},
        StreamProblemCase{"only_comments_and_junk",
                          [](const std::string& p) { return WriteFile(p, "# none\n\njunk\n"); },
                          ListProblem::NoEntries},
        StreamProblemCase{"Sparse_over_16_MiB",
                          [](const std::string& p) {
                              return WriteFile(p, "") && ::truncate(p.c_str(), kMaxChecksumListBytes * 3) == 0;
                          },
                          ListProblem::NoEntries},
        StreamProblemCase{"verifiable",
                          [](const std::string& p) {
                              return WriteFile(p, "900150983cd24fb0d6963f7d28e17f72  none\n");
                          },
                          ListProblem::None}),
    [](const ::testing::TestParamInfo<StreamProblemCase>& row) { return std::string(row.param.label); });

// A list whose reading hangs (a dead mount) holds only its reader: the job goes at once,
// and the reader, once it can, ends without anyone to hand to.
TEST(StreamedVerification, HungReaderIsNotWaitedFor) {
    const int threadsBefore = ThreadCount();
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto reading = std::make_shared<std::atomic<bool>>(false);
    listverify::VerifyOptions options;
    options.wholeListReader = [release, reading](const std::string&) {
        *reading = true;
        for (int i = 0; i < 10000 && !*release; ++i) std::this_thread::sleep_for(1ms);
        ChecksumListFile file;
        file.status = ChecksumListStatus::Ok;
        file.list = ParseChecksumList("900150983cd24fb0d6963f7d28e17f72  a\n", "MD5SUMS");
        return file;
    };
    auto notifies = std::make_shared<std::atomic<int>>(0);
    auto job = std::make_unique<Verification>("/nowhere/MD5SUMS", [notifies] { ++*notifies; }, options);
    const auto deadline = Clock::now() + 10s;
    while (!*reading && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(*reading);
    const auto t0 = Clock::now();
    job.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.3);
    *release = true;
    EXPECT_TRUE(ThreadsBackTo(threadsBefore));
    EXPECT_EQ(*notifies, 0);
}

struct StreamStartCase {
    const char* label;
    unsigned refused; // bit n: the n-th start fails (0: the reader, then the workers)
    int workers;      // that run
};

class StreamedThreadStarts : public ::testing::TestWithParam<StreamStartCase> {};

// Without its reader, or without any worker, the job says it could not start and hands
// nothing back; its reader, if it started, stops. With fewer workers it does all the work.
TEST_P(StreamedThreadStarts, FailOrFewerWorkers) {
    const StreamStartCase& c = GetParam();
    TempDir dir;
    const CycleList list = MakeCycleList(dir, 500);
    ASSERT_FALSE(list.path.empty());
    const int threadsBefore = ThreadCount();
    listverify::VerifyOptions options;
    options.workers = 4;
    std::optional<ThreadStartRefusal> refusal(std::in_place,
                                              [&](int n) { return ((c.refused >> std::min(n, 31)) & 1u) != 0; });
    Collector collector;
    std::optional<Verification> job(std::in_place, list.path, collector.notifier(), options);
    refusal.reset();
    EXPECT_EQ(job->workers(), c.workers);
    EXPECT_EQ(job->startFailed(), c.workers == 0);
    const Drained got = collector.drain(*job);
    EXPECT_TRUE(got.finished);
    if (c.workers == 0) {
        EXPECT_TRUE(got.results.empty());
        EXPECT_EQ(got.notifies, 0);
    } else {
        ASSERT_EQ(got.results.size(), 500u);
        for (std::size_t i = 0; i < got.results.size(); ++i)
            ASSERT_EQ(got.results[i].outcome, CycleList::OutcomeOf(i));
    }
    job.reset();
    EXPECT_TRUE(ThreadsBackTo(threadsBefore));
}

INSTANTIATE_TEST_SUITE_P(Starts, StreamedThreadStarts,
                         ::testing::Values(StreamStartCase{"all_start", 0u, 4}, StreamStartCase{"no_reader", 1u, 0},
                                           StreamStartCase{"no_workers", ~1u, 0},
                                           StreamStartCase{"one_worker", ~3u, 1}),
                         [](const ::testing::TestParamInfo<StreamStartCase>& row) { return std::string(row.param.label); });

} // namespace
