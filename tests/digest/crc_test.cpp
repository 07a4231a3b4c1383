#include "crc32.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

uint32_t RuleEntry32(uint32_t i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c;
}

uint32_t RuleEntry16(uint32_t i) {
    uint32_t k = i * 256, c = 0;
    for (int bit = 0; bit < 8; ++bit) {
        c = ((c ^ k) & 0x8000u) ? (c * 2) ^ 0x1021u : c * 2;
        k *= 2;
    }
    return c;
}

TEST(Crc32Class, StartsInCrc32ModeWithItsTableBuiltOnce) {
    cls_CRC32 crc;
    EXPECT_EQ(crc.Algorithm(), -1);
    EXPECT_EQ(crc.TableBuilds(), 1);
    EXPECT_EQ(crc.Table16(), nullptr);
    EXPECT_EQ(crc.Value(), 0);
}

TEST(Crc32Class, AlgorithmWritesSelectBuildOnceAndClear) {
    cls_CRC32 crc;
    crc.AddBytes("abc", 3);
    crc.setAlgorithm(0);
    EXPECT_EQ(crc.Algorithm(), 0);
    EXPECT_EQ(crc.TableBuilds(), 2);
    ASSERT_NE(crc.Table16(), nullptr);
    EXPECT_EQ(crc.Value(), 0);

    crc.AddBytes("abc", 3);
    ASSERT_NE(crc.Value(), 0);
    crc.setAlgorithm(5);
    EXPECT_EQ(crc.Algorithm(), -1);
    EXPECT_EQ(crc.Value(), 0) << "a write clears the CRC-32 register";
    crc.setAlgorithm(0);
    EXPECT_EQ(crc.Value(), 0) << "and the CRC-16 one";

    crc.AddBytes("abc", 3);
    crc.setAlgorithm(0); // same mode: still cleared
    EXPECT_EQ(crc.Value(), 0);
    crc.setAlgorithm(-7);
    crc.setAlgorithm(1);
    EXPECT_EQ(crc.Algorithm(), -1);
    EXPECT_EQ(crc.TableBuilds(), 2) << "neither table is built a second time";
}

TEST(Crc32Class, ValueReadAndWrittenBackReadsInverted) {
    cls_CRC32 crc;
    const int32_t v = crc.AddBytes("123", 3);
    crc.setValue(v);
    EXPECT_EQ(crc.Value(), ~v);
}

TEST(Crc32Class, ClearGivesZeroInBothModes) {
    cls_CRC32 crc;
    for (int32_t mode : {1, 0}) {
        crc.setAlgorithm(mode);
        crc.AddBytes("some bytes", 10);
        crc.Clear();
        EXPECT_EQ(crc.Value(), 0) << "mode " << mode;
    }
}

TEST(Crc32Class, ValueWriteLoadsRegisterAsIs) {
    cls_CRC32 crc;
    crc.setValue(0);
    EXPECT_EQ(crc.Value(), -1) << "CRC-32 reads the register inverted";
    crc.setValue(int32_t(0x12345678));
    EXPECT_EQ(uint32_t(crc.Value()), ~0x12345678u);

    crc.setAlgorithm(0);
    crc.setValue(int32_t(0xABCD1234u));
    EXPECT_EQ(crc.Value(), 0x1234) << "CRC-16 reads the low 16 bits";
}

TEST(Crc32Class, EmptyAddChangesNothing) {
    cls_CRC32 crc;
    crc.AddBytes("abc", 3);
    const int32_t v = crc.Value();
    EXPECT_EQ(crc.AddBytes(nullptr, 0), v);
    EXPECT_EQ(crc.AddBytes(QByteArray()), v);
    EXPECT_EQ(crc.AddString(QString()), v);
}

TEST(Crc32Class, AddStringUsesAnsiBytes) {
    cls_CRC32 crc;
    const QByteArray gbk("\xD6\xD0\xCE\xC4");
    EXPECT_EQ(uint32_t(crc.AddString(QString::fromUtf8("中文"))),
              dt::BitwiseCrc32(reinterpret_cast<const uint8_t*>(gbk.constData()), 4));
}

TEST(Crc32Class, TablesFollowTheirRules) {
    cls_CRC32 crc;
    crc.setAlgorithm(0);
    const auto& t32 = cls_CRC32::Table32();
    const auto& t16 = *crc.Table16();
    EXPECT_EQ(t32[1], 0x77073096u);
    EXPECT_EQ(t32[128], 0xEDB88320u);
    EXPECT_EQ(t32[255], 0x2D02EF8Du);
    EXPECT_EQ(t16[1] & 0xFFFFu, 0x1021u);
    EXPECT_EQ(t16[128] & 0xFFFFu, 0x9188u);
    EXPECT_EQ(t16[255] & 0xFFFFu, 0x1EF0u);
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(t32[i], RuleEntry32(i)) << "CRC-32 entry " << i;
        EXPECT_EQ(t16[i], RuleEntry16(i)) << "CRC-16 entry " << i << " (kept unmasked)";
    }
}

struct TextCrc {
    const char* name;
    const char* utf8;
    bool unicode;
    const char* hex;
};

const TextCrc kTextCrcs[] = {
    {"Abc", "abc", false, "352441C2"},
    {"Check", "123456789", false, "CBF43926"},
    {"LeadingZeros", "ob", false, "000065E3"},
    {"AbcUnicode", "abc", true, "AD957AB0"},
    {"Empty", "", false, "00000000"},
    {"EmptyUnicode", "", true, "00000000"},
};

class CrcOfText : public ::testing::TestWithParam<TextCrc> {};

TEST_P(CrcOfText, GetCRC32Hash_String) {
    const TextCrc& c = GetParam();
    cls_CRC32 crc;
    EXPECT_EQ(crc.GetCRC32Hash_String(QString::fromUtf8(c.utf8), c.unicode).toStdString(), c.hex);
}

INSTANTIATE_TEST_SUITE_P(Texts, CrcOfText, ::testing::ValuesIn(kTextCrcs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Crc32Class, CrcToHexIsEightUpperDigits) {
    EXPECT_EQ(cls_CRC32::CRCToHex(0).toStdString(), "00000000");
    EXPECT_EQ(cls_CRC32::CRCToHex(-1).toStdString(), "FFFFFFFF");
    EXPECT_EQ(cls_CRC32::CRCToHex(int32_t(0x8000000A)).toStdString(), "8000000A");
    EXPECT_EQ(cls_CRC32::CRCToHex(0xABC).toStdString(), "00000ABC");
}

} // namespace
