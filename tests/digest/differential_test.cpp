// SPDX-License-Identifier: GPL-3.0-or-later
#include "crc32.h"
#include "hex.h"
#include "provider.h"
#include "support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Compares the engine's digests and CRC-32 with independent implementations, using one shared list
// of lengths and one shared buffer of pseudo-random bytes. Each input is hashed both whole and in
// pieces, except in the MD2 and check-value tests, so an error in carried state shows up as well
// as one in the block code. The generators have fixed seeds, which lets a failing length, split or
// offset be reproduced by running the same build again.
constexpr std::size_t kMaxLen = 70000;
// Spare bytes behind the longest input: the largest offset is 15, and 15 + 70000 stays inside the
// 70016-byte buffer.
constexpr std::size_t kMaxOffset = 16;

// Block edges of every algorithm (16, 64 and 128-byte blocks, the padding boundaries
// 55/56 and 111/112), the SIMD strides of the CRC code, and a spread of random lengths.
std::vector<std::size_t> Lengths() {
    std::vector<std::size_t> out = {0,   1,   2,   3,   7,   8,    15,   16,   17,   31,    32,    33,    55,   56,
                                    57,  63,  64,  65,  111, 112,  113,  119,  120,  127,   128,   129,   191,  192,
                                    193, 255, 256, 257, 511, 512,  513,  1023, 1024, 1025,  4095,  4096,  4097, 8191,
                                    8192, 32767, 32768, 32769, 65535, 65536, 65537, 69999, kMaxLen};
    std::mt19937 rng(4242);
    // Both bounds are inclusive, so a drawn length can reach kMaxLen but not pass it; a repeated
    // length only repeats a check.
    std::uniform_int_distribution<std::size_t> len(0, kMaxLen);
    for (int i = 0; i < 40; ++i) out.push_back(len(rng));
    return out;
}

std::string HexUpperString(Algorithm a, const uint8_t* data, std::size_t len) {
    return HexUpper(DigestBytes(a, data, len)).toStdString();
}

const std::vector<uint8_t>& RandomBytes() {
    // Filled on the first call and kept until the program ends, so the raw pointers the tests take
    // from it stay valid.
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
        // The second cut lies between cut1 and len inclusive: with len 10 and cut1 4, the
        // remainder is 0 to 6 and cut2 is 4 to 10. Any piece may therefore be empty, and length 0
        // makes three empty updates.
        const std::size_t cut2 = cut1 + (len - cut1 ? rng() % (len - cut1 + 1) : 0);
        auto state = DefaultDigestProvider().create(a);
        // Must stop the test here, since the next lines dereference the state.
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
                         [](const auto& p) { return std::string(AlgorithmName(p.param)); });

// The engine's MD2 comes from Nettle, so it also has to match the RFC's own algorithm.
TEST(Md2, MatchesRfc1319Code) {
    const uint8_t* data = RandomBytes().data();
    for (std::size_t len : Lengths()) {
        SCOPED_TRACE("length " + std::to_string(len));
        EXPECT_EQ(HexUpperString(Algorithm::MD2, data, len), dt::Md2Rfc1319Hex(data, len));
    }
}

// The CRC-32 accumulator against the bit-at-a-time definition and zlib: unaligned starts
// reach the vector code's head loop, and a split shows that a value carries over.
TEST(CrcVsReferences, LengthsOffsetsAndSplits) {
    const uint8_t* base = RandomBytes().data();
    std::mt19937 rng(99);
    for (std::size_t len : Lengths()) {
        const std::size_t offset = rng() % kMaxOffset;
        const uint8_t* data = base + offset;
        SCOPED_TRACE("length " + std::to_string(len) + " offset " + std::to_string(offset));
        const uint32_t want = dt::BitwiseCrc32(data, len);
        // The two references have to agree before the engine is judged by them. Padding to eight
        // digits keeps leading zeros, so 0x1A becomes "0000001A".
        ASSERT_EQ(dt::ZlibCrcHex(data, len), QStringLiteral("%1").arg(want, 8, 16, QLatin1Char('0')).toUpper().toStdString());

        Crc32 whole;
        whole.add(data, len);
        EXPECT_EQ(whole.value(), want);
        EXPECT_EQ(whole.hex().toStdString(), dt::ZlibCrcHex(data, len));

        // The cut may be 0 or len, which leaves one of the two add calls with no bytes.
        const std::size_t cut = len ? rng() % (len + 1) : 0;
        Crc32 split;
        split.add(data, cut);
        split.add(data + cut, len - cut);
        EXPECT_EQ(split.value(), want) << "split at " << cut;
    }
}

TEST(CrcVsReferences, CheckValue) {
    const auto* check = reinterpret_cast<const uint8_t*>("123456789");
    // Ties the bitwise reference to the standard CRC-32 check value; the count of 9 leaves out the
    // literal's terminating zero.
    EXPECT_EQ(dt::BitwiseCrc32(check, 9), 0xCBF43926u);
    Crc32 crc;
    crc.add(check, 9);
    EXPECT_EQ(crc.value(), 0xCBF43926u);
}

} // namespace
