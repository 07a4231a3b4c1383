/*
 * Runs the single-file digest routines over temporary files and compares the hex text they return,
 * and for HashFile and the CRC also the progress calls, with expected values. A fixture writes
 * known bytes, a FileHashContext carries a recording sink into the call, and the sink's text then
 * shows in which order the bar was started, drawn and filled. One table-driven fixture walks sizes
 * around the block edges; a second holds a small file for captions, letter case, type indexes,
 * leftover CRC state and odd names. The last test needs no file.
 */
#include "crc32.h"
#include "filesys.h"
#include "getmd5.h"
#include "hash.h"
#include "support.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using dt::kMiB;

struct SizeCase {
    const char* name;
    qint64 size;
    // Serves both the MD and the SHA run, as the steps follow from the size alone. 32 MiB is 1024
    // blocks, so the draws come at 512/1024 = 0.5 and 1024/1024 = 1.
    const char* hashFileSteps; // after the start caption
    // Two whole blocks at 64 MiB give 1/2 x 0.5 = 0.25 and 2/2 x 0.5 = 0.5, so the bar goes from
    // half to full only at the fill.
    const char* crcSteps;
};

// HashFile draws every 512 blocks of 32 KiB (16 MiB), the CRC after every 32 MiB block at
// half scale; neither draws for the rest.
const SizeCase kSizes[] = {
    {"Empty", 0, "fill", "fill"},
    {"OneByte", 1, "fill", "fill"},
    {"BlockMinusOne", 32767, "fill", "fill"},
    {"OneBlock", 32768, "fill", "fill"},
    {"BlockPlusOne", 32769, "fill", "fill"},
    {"Blocks512", 16 * kMiB, "draw:1 yield fill", "fill"},
    {"Blocks512PlusOne", 16 * kMiB + 1, "draw:1 yield fill", "fill"},
    {"CrcBlock", 32 * kMiB, "draw:0.5 yield draw:1 yield fill", "draw:0.5 yield fill"},
    {"CrcBlockPlusOne", 32 * kMiB + 1, "draw:0.5 yield draw:1 yield fill", "draw:0.5 yield fill"},
    {"TwoCrcBlocks", 64 * kMiB, "draw:0.25 yield draw:0.5 yield draw:0.75 yield draw:1 yield fill",
     "draw:0.25 yield draw:0.5 yield fill"},
};

class FileSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no digest is compared for
        // a file that could not be written.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("content.bin");
        bytes_ = dt::PatternBytes(GetParam().size);
        ASSERT_TRUE(dt::WriteBytes(path_, bytes_));
    }
    QTemporaryDir dir_;
    QString path_;
    // Kept in memory so that the expected digests come from what was written, not from reading the
    // file back.
    QByteArray bytes_;
};

TEST_P(FileSizes, HashFileDigestsAndStrip) {
    const SizeCase& c = GetParam();
    struct Run {
        bool md;
        // Counts within the family that md picks: 1 means SHA256 here, but MD4 when md is true.
        int type;
        Algorithm algorithm;
        const char* caption;
    };
    for (const Run& r : {Run{true, 0, Algorithm::MD5, "计算MD5"}, Run{false, 1, Algorithm::SHA256, "计算SHA"}}) {
        SCOPED_TRACE(r.caption);
        // New for each pass, or the SHA steps would be appended to the MD steps. It has to outlive
        // the call, since ctx holds only its address.
        dt::RecordingSink sink;
        FileHashContext ctx;
        ctx.progress = &sink;
        EXPECT_EQ(mod_Hash::HashFile(path_, r.md, r.type, ctx).toStdString(), dt::SslHex(r.algorithm, bytes_));
        EXPECT_EQ(sink.text(), std::string("start:") + r.caption + " " + c.hashFileSteps);
    }
}

TEST_P(FileSizes, CrcDigestAndStrip) {
    const SizeCase& c = GetParam();
    dt::RecordingSink sink;
    FileHashContext ctx;
    ctx.progress = &sink;
    cls_CRC32 crc;
    // The reference value is unsigned while CRCToHex takes a signed 32-bit number. A CRC such as
    // 0xCBF43926 goes in as a negative number with the same bits.
    const uint32_t want = dt::BitwiseCrc32(reinterpret_cast<const uint8_t*>(bytes_.constData()), std::size_t(bytes_.size()));
    EXPECT_EQ(crc.GetCRC32Hash_File(path_, ctx).toStdString(), cls_CRC32::CRCToHex(int32_t(want)).toStdString());
    EXPECT_EQ(sink.text(), std::string("start:计算CRC32 ") + c.crcSteps);
}

TEST_P(FileSizes, GetFileMD5Digest) {
    EXPECT_EQ(mod_GetMD5::GetFileMD5(path_).toStdString(), dt::SslHex(Algorithm::MD5, bytes_));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileSizes, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

class SmallFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("f");
    }
    // Uses EXPECT because ASSERT needs a function that returns void. A second call in the same
    // test replaces the content under the same name.
    QString Make(const QByteArray& bytes) {
        EXPECT_TRUE(dt::WriteBytes(path_, bytes));
        return path_;
    }
    QTemporaryDir dir_;
    QString path_;
};

// Every algorithm over blocks plus a rest, with the type indexes the menus never pass.
TEST_F(SmallFile, HashFileEveryAlgorithm) {
    const QByteArray bytes = dt::PatternBytes(3 * 32768 + 1234);
    Make(bytes);
    struct Row {
        bool md;
        int type;
        Algorithm algorithm;
    };
    // Indexes past the end of a family fall to its last algorithm: 5 gives MD2 just as 2 does, and
    // 7 gives SHA512 just as 3 does.
    for (const Row& r : {Row{true, 0, Algorithm::MD5}, Row{true, 1, Algorithm::MD4}, Row{true, 2, Algorithm::MD2},
                         Row{true, 5, Algorithm::MD2}, Row{false, 0, Algorithm::SHA1}, Row{false, 1, Algorithm::SHA256},
                         Row{false, 2, Algorithm::SHA384}, Row{false, 3, Algorithm::SHA512},
                         Row{false, 7, Algorithm::SHA512}}) {
        SCOPED_TRACE(AlgorithmName(r.algorithm).toStdString() + " index " + std::to_string(r.type));
        EXPECT_EQ(mod_Hash::HashFile(path_, r.md, r.type, FileHashContext{}).toStdString(),
                  dt::SslHex(r.algorithm, bytes));
    }
}

TEST_F(SmallFile, MdCaptionFollowsLabelShaCaptionNeverDoes) {
    Make("abc");
    // Shared by both HashFile calls, so the expected text is the two strips one after the other.
    dt::RecordingSink sink;
    FileHashContext ctx;
    ctx.progress = &sink;
    // Only names the stage. The algorithm comes from the type index 1 passed below.
    ctx.mdLabel = QStringLiteral("MD4");
    EXPECT_EQ(mod_Hash::HashFile(path_, true, 1, ctx).toStdString(), "A448017AAF21D8525FC10AE87AA6729D");
    EXPECT_EQ(mod_Hash::HashFile(path_, false, 3, ctx).left(8).toStdString(), "DDAF35A1");
    EXPECT_EQ(sink.text(), "start:计算MD4 fill start:计算SHA fill");
    EXPECT_EQ(mod_Hash::StageCaption(true, QStringLiteral("MD2")).toStdString(), "计算MD2");
    EXPECT_EQ(mod_Hash::StageCaption(false, QStringLiteral("MD2")).toStdString(), "计算SHA");
}

TEST_F(SmallFile, LowerHashAppliesToFileResultsOnly) {
    FileHashContext lower;
    lower.lowerHash = true;
    Make(QByteArray());
    EXPECT_EQ(mod_Hash::HashFile(path_, true, 0, lower).toStdString(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(mod_Hash::HashFile(path_, true, 0, FileHashContext{}).toStdString(), "D41D8CD98F00B204E9800998ECF8427E");

    Make("123456789");
    cls_CRC32 crc;
    EXPECT_EQ(crc.GetCRC32Hash_File(path_, lower).toStdString(), "cbf43926");
    EXPECT_EQ(crc.GetCRC32Hash_File(path_, FileHashContext{}).toStdString(), "CBF43926");
    // The string routine takes no context, so the lower-case setting cannot reach it.
    EXPECT_EQ(crc.GetCRC32Hash_String(QStringLiteral("123456789"), false).toStdString(), "CBF43926");
    EXPECT_EQ(mod_Hash::HashFile(path_, false, 0, lower).toStdString(), "f7c3bc1d808e04732adf679965ccc34ca7ae3441");
    EXPECT_EQ(mod_GetMD5::GetFileMD5(path_).toStdString(), "25F9E794323B453885F5181F1B624D0B");
}

TEST_F(SmallFile, CrcOfFileIgnoresEarlierRegister) {
    Make("123456789");
    cls_CRC32 crc;
    // Moves the register off its starting value. The file routine must start afresh, and the
    // second call shows that the first leaves nothing behind either.
    crc.AddBytes("junk", 4);
    EXPECT_EQ(crc.GetCRC32Hash_File(path_, FileHashContext{}).toStdString(), "CBF43926");
    EXPECT_EQ(crc.GetCRC32Hash_File(path_, FileHashContext{}).toStdString(), "CBF43926");
}

TEST_F(SmallFile, NonUtf8NameOpensFromRawBytes) {
    // The bytes ff and fe never occur in valid UTF-8, so this name would not survive a trip
    // through QString.
    const QByteArray raw = QFile::encodeName(dir_.path()) + "/name-\xff\xfe.bin";
    FILE* f = std::fopen(raw.constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    // Closing flushes the buffered text; before that the routines could find an empty file.
    std::fclose(f);
    EXPECT_EQ(mod_Hash::HashFile(raw, true, 0, FileHashContext{}).toStdString(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(mod_GetMD5::GetFileMD5(raw).toStdString(), "900150983CD24FB0D6963F7D28E17F72");
    cls_CRC32 crc;
    EXPECT_EQ(crc.GetCRC32Hash_File(raw, FileHashContext{}).toStdString(), "352441C2");
    ::unlink(raw.constData()); // QTemporaryDir cannot remove a name that is not UTF-8
}

TEST(GetMD5, BytesHelpers) {
    EXPECT_EQ(mod_GetMD5::GetBytesMD5("abc").toStdString(), "900150983CD24FB0D6963F7D28E17F72");
    const auto d = mod_GetMD5::GetMD5Digest("abc");
    EXPECT_EQ(d[0], 0x90);
    EXPECT_EQ(d[15], 0x72);
    // The explicit length is needed because the data holds a zero byte, where a plain C string
    // would end. The leading zero of 0a must be kept in the text.
    EXPECT_EQ(mod_GetMD5::BytesToHex(QByteArray("\x0a\x00\xff", 3)).toStdString(), "0A00FF");
    EXPECT_EQ(mod_GetMD5::GetBytesMD5(QByteArray()), mod_GetMD5::kEmptyMD5);
}

} // namespace
