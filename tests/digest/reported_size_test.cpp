// SPDX-License-Identifier: GPL-3.0-or-later
// Regular files that report a size of 0 and still have content (/proc, /sys and some FUSE
// and network file systems give such sizes): every engine reads them to the end, as
// md5sum does, and counts what it read.
#include "file_reader.h"
#include "filesys.h"
#include "getmd5.h"
#include "list_verify.h"
#include "onepass.h"
#include "support.h"
#include "unsized_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <thread>

namespace {

struct UnsizedCase {
    const char* name;
    const char* entry; // unsized::ProcEntry
};
void PrintTo(const UnsizedCase& c, std::ostream* os) { *os << c.entry; }

const UnsizedCase kUnsized[] = {
    {"KernelOstype", "sys/kernel/ostype"},
    {"Version", "version"},
    {"ChildCmdline", "child/cmdline"},
    {"ChildEnvironPastOnePage", "child/environ"},
    {"ChildMaps", "child/maps"},
};

class UnsizedFiles : public ::testing::TestWithParam<UnsizedCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(proc_.isValid()) << proc_.path();
        path_ = proc_.path();
        raw_ = QByteArray::fromStdString(path_);
        ASSERT_EQ(SafeFileLength(raw_), 0) << path_ << ": the kernel reports a size here";
        // Taken at the same moment as the engines' read: these files hold still.
        bytes_ = proc_.bytes();
        md5_ = proc_.digestBy("md5sum");
        sha1_ = proc_.digestBy("sha1sum");
        ASSERT_EQ(md5_.size(), 32u);
    }
    const unsized::ProcCopy proc_{GetParam().entry};
    std::string path_, bytes_, md5_, sha1_;
    QByteArray raw_;
};

TEST_P(UnsizedFiles, BatchMd5ReadsToTheEndAndCountsIt) {
    const filemd5::FileDigest d = filemd5::HashFile(raw_);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(dt::Upper(QByteArray(reinterpret_cast<const char*>(d.digest.data()), 16).toHex().toStdString()), md5_);
    EXPECT_EQ(d.size, qint64(bytes_.size()));
    // A folder listing says "regular" first: the same read.
    const filemd5::FileDigest listed = filemd5::HashFile(raw_, true);
    EXPECT_TRUE(listed.ok);
    EXPECT_EQ(listed.digest, d.digest);
    EXPECT_EQ(listed.size, qint64(bytes_.size()));
}

TEST_P(UnsizedFiles, OneReadDigestsAreOfTheContent) {
    const dt::OnePassRun run = dt::RunOnePass(raw_, dt::Wanting(true, true, true));
    EXPECT_EQ(run.md, md5_);
    EXPECT_EQ(run.sha, sha1_);
    EXPECT_EQ(run.crc, dt::ZlibCrcHex(bytes_.data(), bytes_.size()));
    EXPECT_EQ(run.strip, "start:计算MD5 fill start:计算SHA fill start:计算CRC32 fill");
}

TEST_P(UnsizedFiles, ListVerificationDigestIsOfTheContent) {
    EXPECT_EQ(dt::Upper(listverify::FileDigestOf(raw_, Algorithm::MD5).toHex().toStdString()), md5_);
    EXPECT_EQ(dt::Upper(listverify::FileDigestOf(raw_, Algorithm::SHA1).toHex().toStdString()), sha1_);
}

INSTANTIATE_TEST_SUITE_P(Proc, UnsizedFiles, ::testing::ValuesIn(kUnsized),
                         [](const auto& p) { return std::string(p.param.name); });

// A file that reports 0 and is a stream: the kernel's log waits for the next message
// once the pending ones are read. Every engine fails at once instead of waiting for good
// (no cancel could free a reader stuck in read()). Only with CI=true as root: reading it
// takes the pending messages from whoever reads /proc/kmsg (a classic syslog daemon).
TEST(UnsizedStream, KernelLogFailsInsteadOfWaiting) {
    const char* ci = std::getenv("CI");
    if (!ci || std::string(ci) != "true") GTEST_SKIP() << "drains /proc/kmsg; runs only with CI=true";
    InputFile probe;
    if (!probe.open(QByteArray("/proc/kmsg"))) GTEST_SKIP() << "/proc/kmsg cannot be read here";
    ASSERT_TRUE(probe.isRegular());
    ASSERT_EQ(probe.size(), 0);
    probe.close();
    // On a thread of its own: a reader that waits must fail the test, not hang it.
    auto within = [](std::function<std::string()> run) {
        auto result = std::make_shared<std::promise<std::string>>();
        std::future<std::string> got = result->get_future();
        std::thread([run, result] { result->set_value(run()); }).detach();
        return got.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? got.get() : "still reading";
    };
    const QByteArray kmsg("/proc/kmsg");
    EXPECT_EQ(within([&] { return std::string(filemd5::HashFile(kmsg).ok ? "ok" : "failed"); }), "failed");
    EXPECT_EQ(within([&] { return dt::RunOnePass(kmsg, dt::Wanting(true, true, true)).md; }), "None");
    EXPECT_EQ(within([&] { return listverify::FileDigestOf(kmsg, Algorithm::MD5).toHex().toStdString(); }), "");
}

} // namespace
