#include "crc32.h"
#include "hex.h"
#include "provider.h"
#include "support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr std::size_t kMaxLen = 70000;
constexpr std::size_t kMaxOffset = 16;

// Block edges of every algorithm (16, 64 and 128-byte blocks, the padding boundaries
// 55/56 and 111/112), the SIMD strides of the CRC code, and a spread of random lengths.
std::vector<std::size_t> Lengths() {
    std::vector<std::size_t> out = {0,   1,   2,   3,   7,   8,    15,   16,   17,   31,    32,    33,    55,   56,
                                    57,  63,  64,  65,  111, 112,  113,  119,  120,  127,   128,   129,   191,  192,
                                    193, 255, 256, 257, 511, 512,  513,  1023, 1024, 1025,  4095,  4096,  4097, 8191,
                                    8192, 32767, 32768, 32769, 65535, 65536, 65537, 69999, kMaxLen};
    std::mt19937 rng(4242);
    std::uniform_int_distribution<std::size_t> len(0, kMaxLen);
    for (int i = 0; i < 40; ++i) out.push_back(len(rng));
    return out;
}

std::string HexUpperString(Algorithm a, const uint8_t* data, std::size_t len) {
    return HexUpper(DigestBytes(a, data, len)).toStdString();
}

const std::vector<uint8_t>& RandomBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kMaxLen + kMaxOffset);
        std::mt19937 rng(777);
        for (auto& x : b) x = uint8_t(rng());
        return b;
    }();
    return bytes;
}

class ProviderVsNettle : public ::testing::TestWithParam<Algorithm> {};

TEST_P(ProviderVsNettle, OneShotAndSplitUpdates) {
    const Algorithm a = GetParam();
    const uint8_t* data = RandomBytes().data();
    std::mt19937 rng(1);
    for (std::size_t len : Lengths()) {
        SCOPED_TRACE("length " + std::to_string(len));
        const std::string want = dt::NettleHex(a, data, len);
        EXPECT_EQ(HexUpperString(a, data, len), want);

        // Fed in three pieces: a digest continues across update calls.
        const std::size_t cut1 = len ? rng() % (len + 1) : 0;
        const std::size_t cut2 = cut1 + (len - cut1 ? rng() % (len - cut1 + 1) : 0);
        auto state = DefaultDigestProvider().create(a);
        ASSERT_TRUE(state);
        ASSERT_TRUE(state->update(data, cut1));
        ASSERT_TRUE(state->update(data + cut1, cut2 - cut1));
        ASSERT_TRUE(state->update(data + cut2, len - cut2));
        QByteArray digest;
        ASSERT_TRUE(state->finish(digest));
        EXPECT_EQ(QString::fromLatin1(digest.toHex().toUpper()).toStdString(), want);
    }
}

INSTANTIATE_TEST_SUITE_P(All, ProviderVsNettle,
                         ::testing::Values(Algorithm::MD5, Algorithm::MD4, Algorithm::MD2, Algorithm::SHA1,
                                           Algorithm::SHA256, Algorithm::SHA384, Algorithm::SHA512),
                         [](const auto& info) { return AlgorithmName(info.param).toStdString(); });

// The engine's MD2 comes from Nettle, so it also has to match the RFC's own algorithm.
TEST(Md2, MatchesRfc1319Code) {
    const uint8_t* data = RandomBytes().data();
    for (std::size_t len : Lengths()) {
        SCOPED_TRACE("length " + std::to_string(len));
        EXPECT_EQ(HexUpperString(Algorithm::MD2, data, len), dt::Md2Rfc1319Hex(data, len));
    }
}

struct CrcMode {
    const char* name;
    int32_t algorithm;
    uint32_t (*reference)(const uint8_t*, std::size_t);
};

uint32_t Ref32(const uint8_t* p, std::size_t n) { return dt::BitwiseCrc32(p, n); }
uint32_t Ref16(const uint8_t* p, std::size_t n) { return dt::BitwiseCrc16Xmodem(p, n); }

class CrcVsBitwise : public ::testing::TestWithParam<CrcMode> {};

TEST_P(CrcVsBitwise, LengthsOffsetsAndSplits) {
    const CrcMode& mode = GetParam();
    const uint8_t* base = RandomBytes().data();
    std::mt19937 rng(99);
    cls_CRC32 crc;
    crc.setAlgorithm(mode.algorithm);
    for (std::size_t len : Lengths()) {
        const std::size_t offset = rng() % kMaxOffset; // unaligned starts reach the vector code's head loop
        const uint8_t* data = base + offset;
        SCOPED_TRACE("length " + std::to_string(len) + " offset " + std::to_string(offset));
        const uint32_t want = mode.reference(data, len);

        crc.Clear();
        EXPECT_EQ(uint32_t(crc.AddBytes(data, len)), want);

        const std::size_t cut = len ? rng() % (len + 1) : 0;
        crc.Clear();
        crc.AddBytes(data, cut);
        EXPECT_EQ(uint32_t(crc.AddBytes(data + cut, len - cut)), want) << "split at " << cut;

        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(len));
        crc.AddBytes(data, 7); // CalculateBytes starts afresh whatever the register held
        EXPECT_EQ(uint32_t(crc.CalculateBytes(bytes)), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CrcVsBitwise,
                         ::testing::Values(CrcMode{"Crc32", 1, Ref32}, CrcMode{"Crc16Xmodem", 0, Ref16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrcVsBitwise, CheckValues) {
    const auto* check = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(dt::BitwiseCrc32(check, 9), 0xCBF43926u);
    EXPECT_EQ(dt::BitwiseCrc16Xmodem(check, 9), 0x31C3u);
    cls_CRC32 crc;
    EXPECT_EQ(uint32_t(crc.CalculateBytes("123456789")), 0xCBF43926u);
    crc.setAlgorithm(0);
    EXPECT_EQ(crc.CalculateBytes("123456789"), 0x31C3);
    EXPECT_EQ(cls_CRC32::CRCToHex(crc.Value()).toStdString(), "000031C3");
}

} // namespace
