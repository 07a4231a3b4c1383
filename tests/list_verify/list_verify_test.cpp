// SPDX-License-Identifier: GPL-3.0-or-later
#include "checksum_list.h"
#include "list_verify.h"
#include "byte_named_files.h"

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
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace std::string_literals;
using listverify::EntryResult;
using listverify::Outcome;
using listverify::Verification;
using CA = ChecksumAlgorithm;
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

std::string Join(const std::vector<EntryResult>& results, bool easyMode, bool lower) {
    QString text;
    for (const EntryResult& r : results) text += listverify::EntryBlock(r, easyMode, lower);
    return text.toStdString();
}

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
// blocks come in list order with the right outcome; an MD5 list shows what each file
// gave now, in both forms and both letter cases.
TEST_P(ToolLists, EveryEntryInListOrderWithItsOutcome) {
    const ToolCase& c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);

    struct File {
        std::string name, content, shown;
        Outcome outcome;
    };
    std::vector<File> files = {
        {"plain.txt", "plain\n", "plain.txt", Outcome::Match},
        {"with space.txt", "two words", "with space.txt", Outcome::Match},
        {"q\"u'o.txt", "quoted", "q\"u'o.txt", Outcome::Match},
        {"new\nline.txt", "broken", "new?line.txt", Outcome::Match},
        {"bad\xff\xfe.bin", std::string("\0\1\2", 3), "bad\uFFFD\uFFFD.bin", Outcome::Match},
        {"sub/inner.txt", "inside", "sub/inner.txt", Outcome::Match},
        {"empty", "", "empty", Outcome::Match},
        {"changed.txt", "before", "changed.txt", Outcome::Mismatch},
        {"removed.txt", "gone", "removed.txt", Outcome::Unreadable},
        {"fifo", "was a file", "fifo", Outcome::Unreadable},
        {"folder", "was a file", "folder", Outcome::Unreadable},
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
    EXPECT_EQ(listverify::ListProblemBlock(listPath, list).toStdString(), "");
    const int unreadableLines = list.list.unreadableLines;

    Collector collector;
    Verification job(list.list, listPath, collector.notifier());
    const Drained got = collector.drain(job);
    ASSERT_TRUE(got.finished) << "the job did not finish: a FIFO or folder hung it";
    ASSERT_EQ(got.results.size(), files.size());

    std::string longUpper, briefLower;
    qint64 counts[3] = {};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        EXPECT_EQ(got.results[i].index, i);
        EXPECT_EQ(got.results[i].algorithm, c.algorithm);
        ++counts[int(f.outcome)];
        const std::string word = f.outcome == Outcome::Match      ? "正确"
                                 : f.outcome == Outcome::Mismatch ? "错误"
                                                                  : "无法读取";
        const std::string padded = f.outcome == Outcome::Unreadable ? word : word + "    ";
        const bool md5 = c.algorithm == CA::MD5;
        const std::string failed = "无法获取这个文件的MD5值。       ";
        const std::string digestUpper = f.outcome == Outcome::Unreadable ? failed : Md5Hex(f.content);
        const std::string digestLower =
            f.outcome == Outcome::Unreadable ? failed : QString::fromStdString(digestUpper).toLower().toStdString();
        longUpper += f.shown + "\r\n" + (md5 ? digestUpper + "\r\n" : "") + "校验结果 " + word + "\r\n";
        briefLower += padded + "  " + (md5 ? digestLower + "  " : "") + f.shown + "\r\n";
    }
    EXPECT_EQ(Join(got.results, false, false), longUpper);
    EXPECT_EQ(Join(got.results, true, true), briefLower);

    const listverify::Tally tally = job.tally();
    EXPECT_EQ(tally.matched, counts[int(Outcome::Match)]);
    EXPECT_EQ(tally.mismatched, 1);
    EXPECT_EQ(tally.unreadable, 3);
    EXPECT_EQ(listverify::SummaryLine(tally).toStdString(),
              "校验完成: 正确 " + std::to_string(counts[0]) + " 个, 错误 1 个, 无法读取 3 个" +
                  (unreadableLines ? ", 无法识别的行 " + std::to_string(unreadableLines) + " 行" : "") + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolLists,
    ::testing::Values(ToolCase{"md5sum", {"md5sum", "--"}, "MD5SUMS", CA::MD5, true},
                      ToolCase{"sha256sum_tag", {"sha256sum", "--tag", "--"}, "SHA256SUMS", CA::SHA256, true},
                      ToolCase{"cksum_sha512", {"cksum", "-a", "sha512", "--"}, "CHECKSUM", CA::SHA512, true},
                      ToolCase{"rhash_sfv", {"rhash", "--sfv", "--"}, "files.sfv", CA::CRC32, false}),
    [](const ::testing::TestParamInfo<ToolCase>& row) { return std::string(row.param.label); });

// Lines that gave no entry are counted in the summary: one that reads as nothing, one for
// an algorithm we lack.
TEST(ListVerify, SummaryCountsLinesWithoutEntries) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "a", "abc"));
    const std::string listPath = dir / "MD5SUMS";
    ASSERT_TRUE(WriteFile(listPath, "900150983cd24fb0d6963f7d28e17f72  a\n"
                                    "this is no checksum line\n"
                                    "SHA224 (a) = 23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7\n"));
    const ChecksumListFile list = ReadChecksumList(listPath);
    ASSERT_EQ(list.status, ChecksumListStatus::Ok);
    Collector collector;
    Verification job(list.list, listPath, collector.notifier());
    ASSERT_TRUE(collector.drain(job).finished);
    EXPECT_EQ(listverify::SummaryLine(job.tally()).toStdString(),
              "校验完成: 正确 1 个, 错误 0 个, 无法读取 0 个, 无法识别的行 1 行, 不支持的算法 1 行\r\n");
}

// ---- a list that cannot be verified at all ----

struct ProblemCase {
    const char* label;
    std::function<bool(const std::string& path)> make; // makes what the list path names
    const char* listName;
    std::string expected; // "%" stands for the shown list path
};

class ListProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ListProblems, OneClearBlock) {
    const ProblemCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / c.listName;
    ASSERT_TRUE(c.make(path));
    const ChecksumListFile list = ReadChecksumList(path); // a FIFO must not block here
    std::string expected = c.expected;
    if (const auto at = expected.find('%'); at != std::string::npos)
        expected.replace(at, 1, listverify::ShownName(Bytes(path)).toStdString());
    EXPECT_EQ(listverify::ListProblemBlock(path, list).toStdString(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListProblems,
    ::testing::Values(
        ProblemCase{"missing", [](const std::string&) { return true; }, "MD5SUMS", "无法读取校验列表: %\r\n"},
        ProblemCase{"missing_control_name", [](const std::string&) { return true; }, "bad\nname.md5",
                    "无法读取校验列表: %\r\n"},
        ProblemCase{"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "MD5SUMS",
                    "无法读取校验列表: %\r\n"},
        ProblemCase{"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "MD5SUMS",
                    "无法读取校验列表: %\r\n"},
        ProblemCase{"over_16_MiB",
                    [](const std::string& p) {
                        return WriteFile(p, "") && ::truncate(p.c_str(), kMaxChecksumListBytes + 1) == 0;
                    },
                    "MD5SUMS", "无法读取校验列表: %\r\n"},
        ProblemCase{"no_entries", [](const std::string& p) { return WriteFile(p, "# nothing here\n\n"); }, "MD5SUMS",
                    "校验列表中没有可校验的条目: %\r\n"},
        ProblemCase{"verifiable",
                    [](const std::string& p) { return WriteFile(p, "900150983cd24fb0d6963f7d28e17f72  a\n"); },
                    "MD5SUMS", ""}),
    [](const ::testing::TestParamInfo<ProblemCase>& row) { return std::string(row.param.label); });

TEST(ListProblems, ControlCharactersInTheListPathShowAsQuestionMarks) {
    EXPECT_EQ(listverify::NotStartedBlock("/tmp/a\nb\x7f\xff").toStdString(), "无法开始校验: /tmp/a?b?\uFFFD\r\n");
}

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
    [](const ::testing::TestParamInfo<DigestCase>& row) { return std::string(ChecksumAlgorithmName(row.param.algorithm)); });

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
        EXPECT_TRUE(listverify::FileDigestOf(Bytes(path), a, &stop).isEmpty()) << ChecksumAlgorithmName(a);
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
        EXPECT_EQ(got.results[i].name.toStdString(), "f" + std::to_string(i));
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
        EXPECT_TRUE(digest.isEmpty()) << ChecksumAlgorithmName(a);
        EXPECT_LT(double(end - stoppedAt) * Clock::period::num / Clock::period::den, 0.3) << ChecksumAlgorithmName(a);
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
    std::atomic<int> calls{0};
    listverify::VerifyOptions options;
    options.workers = c.workers;
    options.startThread = [&](std::function<void()> body) {
        const int n = ++calls;
        if (c.failAt < 0 || n == c.failAt)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    Collector collector;
    Verification job(list, dir / "MD5SUMS", collector.notifier(), options);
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

} // namespace
