// SPDX-License-Identifier: GPL-3.0-or-later
// The checker's file path: one open, one read, three digests, and the strip's stages.
#include "getmd5.h"
#include "onepass.h"
#include "support.h"
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using dt::kMiB;

// One row of the size table. The steps leave out the start captions, which the tests add, so the
// same row serves a run of all three stages and a run of one.
struct SizeCase {
    const char* name;
    qint64 size;
    // MD and SHA share one string because their draws depend on the size alone. 17 MiB is 544
    // blocks, so the single draw, after block 512, stands at 512/544 = 0.941176.
    const char* digestSteps; // the MD and the SHA stage, after their start
    // At 64 MiB + 5 there are two whole blocks, drawn at 1/2 x 0.5 = 0.25 and 2/2 x 0.5 = 0.5; the
    // five bytes left over add no draw.
    const char* crcSteps;
};

// The MD and SHA stages draw every 512 blocks of 32 KiB (16 MiB) at i / B, the CRC stage
// after every whole 32 MiB block at (i / B) x 0.5; nothing draws for the rest. The sizes
// sit at those edges and at the edges of the 1 MiB reads and the ring of eight of them.
const SizeCase kSizes[] = {
    {"Empty", 0, "fill", "fill"},
    {"OneByte", 1, "fill", "fill"},
    {"BlockMinusOne", 32767, "fill", "fill"},
    {"OneBlock", 32768, "fill", "fill"},
    {"BlockPlusOne", 32769, "fill", "fill"},
    {"ReadMinusOne", kMiB - 1, "fill", "fill"},
    {"OneRead", kMiB, "fill", "fill"},
    {"ReadPlusOne", kMiB + 1, "fill", "fill"},
    {"RingPlusThree", 8 * kMiB + 3, "fill", "fill"},
    {"Blocks512MinusOne", 16 * kMiB - 1, "fill", "fill"},
    {"Blocks512", 16 * kMiB, "draw:1 fill", "fill"},
    {"Blocks512PlusOne", 16 * kMiB + 1, "draw:1 fill", "fill"},
    {"Seventeen", 17 * kMiB, "draw:0.941176 fill", "fill"},
    {"CrcBlock", 32 * kMiB, "draw:0.5 draw:1 fill", "draw:0.5 fill"},
    {"CrcBlockPlusOne", 32 * kMiB + 1, "draw:0.5 draw:1 fill", "draw:0.5 fill"},
    {"TwoCrcBlocks", 64 * kMiB, "draw:0.25 draw:0.5 draw:0.75 draw:1 fill", "draw:0.25 draw:0.5 fill"},
    {"TwoCrcBlocksPlusFive", 64 * kMiB + 5, "draw:0.25 draw:0.5 draw:0.75 draw:1 fill", "draw:0.25 draw:0.5 fill"},
};

class FileSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.filePath("content.bin"));
        bytes_ = dt::PatternBytes(GetParam().size);
        ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(path_), bytes_));
    }
    QTemporaryDir dir_;
    QByteArray path_;
    QByteArray bytes_;
};

TEST_P(FileSizes, DigestsAndStrip) {
    const SizeCase& c = GetParam();
    // A single run yields all three digests and one strip, so the checks below describe the same
    // read.
    const dt::OnePassRun run = dt::RunOnePass(path_, dt::Wanting(true, true, true, Algorithm::MD5, Algorithm::SHA256));
    EXPECT_EQ(run.md, dt::SslHex(Algorithm::MD5, bytes_));
    EXPECT_EQ(run.sha, dt::SslHex(Algorithm::SHA256, bytes_));
    EXPECT_EQ(run.crc, dt::ZlibCrcHex(bytes_));
    // The stages play one after another in the order MD, SHA, CRC, without mixing their steps. At
    // 32 MiB the MD part is "start:计算MD5 draw:0.5 draw:1 fill", and the SHA part starts only after
    // that fill.
    EXPECT_EQ(run.strip, std::string("start:计算MD5 ") + c.digestSteps + " start:计算SHA " + c.digestSteps +
                             " start:计算CRC32 " + c.crcSteps);
}

// One stage alone plays only its own part of the strip.
TEST_P(FileSizes, OneWantedDigestPlaysOnlyItsStage) {
    const SizeCase& c = GetParam();
    // MD is switched off, so the MD5 here only fills the argument before SHA1 and must leave no
    // trace in the strip.
    const dt::OnePassRun sha = dt::RunOnePass(path_, dt::Wanting(false, true, false, Algorithm::MD5, Algorithm::SHA1));
    EXPECT_EQ(sha.sha, dt::SslHex(Algorithm::SHA1, bytes_));
    EXPECT_EQ(sha.strip, std::string("start:计算SHA ") + c.digestSteps);
    const dt::OnePassRun crc = dt::RunOnePass(path_, dt::Wanting(false, false, true));
    EXPECT_EQ(crc.crc, dt::ZlibCrcHex(bytes_));
    EXPECT_EQ(crc.strip, std::string("start:计算CRC32 ") + c.crcSteps);
}

// GetFileMD5 takes no request and reports no progress, so its text is all there is to compare. It
// runs over the same sizes because block and read edges matter to it too.
TEST_P(FileSizes, GetFileMD5Digest) {
    EXPECT_EQ(filemd5::GetFileMD5(path_).toStdString(), dt::SslHex(Algorithm::MD5, bytes_));
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, FileSizes, ::testing::ValuesIn(kSizes),
                         [](const auto& p) { return std::string(p.param.name); });

class SmallFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.filePath("f"));
    }
    const QByteArray& Make(const QByteArray& bytes) {
        EXPECT_TRUE(testfiles::WriteFile(QFile::decodeName(path_), bytes));
        return path_;
    }
    QTemporaryDir dir_;
    QByteArray path_;
};

// Every algorithm in its row, over blocks plus a rest.
TEST_F(SmallFile, EveryAlgorithm) {
    const QByteArray bytes = dt::PatternBytes(3 * 32768 + 1234);
    Make(bytes);
    for (Algorithm md : {Algorithm::MD5, Algorithm::MD4, Algorithm::MD2})
        for (Algorithm sha : {Algorithm::SHA1, Algorithm::SHA256, Algorithm::SHA384, Algorithm::SHA512}) {
            SCOPED_TRACE(std::string(AlgorithmName(md)) + "+" + AlgorithmName(sha));
            const dt::OnePassRun run = dt::RunOnePass(path_, dt::Wanting(true, true, true, md, sha));
            EXPECT_EQ(run.md, dt::SslHex(md, bytes));
            EXPECT_EQ(run.sha, dt::SslHex(sha, bytes));
        }
}

TEST_F(SmallFile, MdStageIsNamedAfterTheLabelShaStageNeverIs) {
    Make("abc");
    // The label is an argument of its own beside the algorithm: MD4 in the request picks the
    // digest, while the text "MD4" picks the caption.
    const dt::OnePassRun run =
        dt::RunOnePass(path_, dt::Wanting(true, true, true, Algorithm::MD4, Algorithm::SHA512), QStringLiteral("MD4"));
    EXPECT_EQ(run.md, "A448017AAF21D8525FC10AE87AA6729D");
    EXPECT_EQ(run.sha.substr(0, 8), "DDAF35A1");
    EXPECT_EQ(run.strip, "start:计算MD4 fill start:计算SHA fill start:计算CRC32 fill");
    EXPECT_EQ(onepass::StageCaption(onepass::MD, QStringLiteral("MD2")).toStdString(), "计算MD2");
    EXPECT_EQ(onepass::StageCaption(onepass::SHA, QStringLiteral("MD2")).toStdString(), "计算SHA");
    EXPECT_EQ(onepass::StageCaption(onepass::CRC, QStringLiteral("MD2")).toStdString(), "计算CRC32");
}

TEST_F(SmallFile, LowerHashAppliesToEveryFileDigest) {
    Make(QByteArray());
    // The last argument asks for lower-case text. It is one setting for the whole request, so it
    // covers all three digests.
    dt::OnePassRun run = dt::RunOnePass(path_, dt::Wanting(true, true, true, Algorithm::MD5, Algorithm::SHA1, true));
    EXPECT_EQ(run.md, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(run.sha, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Has no letters, so it cannot show the case; it does show that a zero CRC keeps its eight
    // digits. The case of the CRC is checked with the next content.
    EXPECT_EQ(run.crc, "00000000");

    Make("123456789");
    run = dt::RunOnePass(path_, dt::Wanting(true, true, true, Algorithm::MD5, Algorithm::SHA1, true));
    EXPECT_EQ(run.md, "25f9e794323b453885f5181f1b624d0b");
    EXPECT_EQ(run.sha, "f7c3bc1d808e04732adf679965ccc34ca7ae3441");
    EXPECT_EQ(run.crc, "cbf43926");
    // The same file without the flag, to show that upper case is what a request gets by default.
    run = dt::RunOnePass(path_, dt::Wanting(true, true, true));
    EXPECT_EQ(run.crc, "CBF43926");
    EXPECT_EQ(filemd5::GetFileMD5(path_).toStdString(), "25F9E794323B453885F5181F1B624D0B");
}

TEST_F(SmallFile, NonUtf8NameOpensFromRawBytes) {
    // The bytes ff and fe are not valid UTF-8 and would be lost in a QString, so the name stays a
    // QByteArray from here to the open.
    const QByteArray raw = QFile::encodeName(dir_.path()) + "/name-\xff\xfe.bin";
    FILE* f = std::fopen(raw.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    // Flushes the buffered text to the file, which could otherwise still be empty when it is read.
    std::fclose(f);
    const dt::OnePassRun run = dt::RunOnePass(raw, dt::Wanting(true, false, true));
    EXPECT_EQ(run.md, "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(run.crc, "352441C2");
    EXPECT_EQ(filemd5::GetFileMD5(raw).toStdString(), "900150983CD24FB0D6963F7D28E17F72");
    ::unlink(raw.constData()); // QTemporaryDir cannot remove a name that is not UTF-8
}


// Whatever row of the table a list names, it rides along in the same read as the EXTRA
// digest, equal to its digest from outside its engine.
TEST_F(SmallFile, EveryTableRowAsTheExtraDigest) {
    const QByteArray bytes = dt::PatternBytes(2 * 32768 + 77);
    Make(bytes);
    for (const AlgorithmRow& row : AlgorithmTable()) {
        SCOPED_TRACE(row.name);
        onepass::Request request = dt::Wanting(true, true, false);
        request.chooseExtra = [a = row.algorithm]() -> std::optional<onepass::ExtraDigest> {
            onepass::ExtraDigest extra;
            extra.crc = a == Algorithm::CRC32;
            extra.algorithm = a;
            return extra;
        };
        onepass::Source source(path_);
        onepass::Hasher hasher(request, source);
        hasher.start();
        hasher.wait();
        ASSERT_TRUE(hasher.finished());
        EXPECT_EQ(hasher.outcome(onepass::EXTRA).text.toStdString(), dt::ReferenceHex(row.algorithm, bytes));
    }
}

// What was opened is what is read and measured: another file renamed over the name after
// the open changes nothing, so no result mixes the two.
TEST_F(SmallFile, NameReplacedAfterTheOpenStillReadsTheOpenedFile) {
    const QByteArray first = dt::PatternBytes(3000);
    Make(first);
    const QByteArray other = QFile::encodeName(dir_.filePath("other"));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(other), "a shorter, different file"));
    onepass::Source source(path_);
    ASSERT_EQ(::rename(other.constData(), path_.constData()), 0);
    EXPECT_EQ(source.length(), 3000);
    onepass::Hasher hasher(dt::Wanting(true, true, true), source);
    hasher.start();
    hasher.wait();
    EXPECT_EQ(hasher.outcome(onepass::MD).text.toStdString(), dt::SslHex(Algorithm::MD5, first));
    EXPECT_EQ(hasher.outcome(onepass::SHA).text.toStdString(), dt::SslHex(Algorithm::SHA1, first));
    EXPECT_EQ(hasher.outcome(onepass::CRC).text.toStdString(), dt::ZlibCrcHex(first));
}

} // namespace
