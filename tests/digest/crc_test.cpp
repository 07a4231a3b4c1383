// SPDX-License-Identifier: GPL-3.0-or-later
// The string view's CRC-32: the text's bytes as the caption counts them, through CRC-32.
#include "crc32.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

// Checks the CRC-32 of text by turning each table row into its own test: the text goes through
// Crc32OfText, and the hex result must equal zlib's CRC of the bytes listed beside it. Fixed hex
// values then check the same function without zlib, and a last test feeds the Crc32 accumulator in
// pieces.
struct TextCrc {
    const char* name;
    QString text;
    bool unicode;
    QByteArray bytes; // what the text must become before the CRC
};

// With unicode set, the bytes are UTF-16 with the low byte first: U+4E2D becomes 2D 4E. Rows
// holding zero bytes pass an explicit length, since a plain literal would end at the first zero.
const TextCrc kTextCrcs[] = {
    {"Abc", QStringLiteral("abc"), false, "abc"},
    {"Check", QStringLiteral("123456789"), false, "123456789"},
    // CRC 0x000065E3: the leading zeros stay.
    {"LeadingZeros", QStringLiteral("ob"), false, "ob"},
    {"AbcUnicode", QStringLiteral("abc"), true, QByteArray("a\0b\0c\0", 6)},
    {"ChineseAnsi", QString::fromUtf8("中文"), false, "\xD6\xD0\xCE\xC4"},
    {"ChineseUnicode", QString::fromUtf8("中文"), true, "\x2D\x4E\x87\x65"},
    {"EmojiAnsiIsOneQuestionMark", QString::fromUtf8("a😀b"), false, "a?b"},
    {"EmbeddedNulAnsi", QString::fromUtf8("a\0b", 3), false, QByteArray("a\0b", 3)},
    {"Empty", QString(), false, QByteArray()},
    {"EmptyUnicode", QString(), true, QByteArray()},
};

class CrcOfText : public ::testing::TestWithParam<TextCrc> {};

TEST_P(CrcOfText, IsZlibsCrcOfTheTextBytes) {
    const TextCrc& c = GetParam();
    EXPECT_EQ(Crc32OfText(c.text, c.unicode).toStdString(), dt::ZlibCrcHex(c.bytes));
}

// The row's name becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Texts, CrcOfText, ::testing::ValuesIn(kTextCrcs),
                         [](const auto& p) { return std::string(p.param.name); });

// Published check values, so that the reference itself is pinned down too.
TEST(CrcOfText, KnownValues) {
    EXPECT_EQ(Crc32OfText(QStringLiteral("123456789"), false).toStdString(), "CBF43926");
    EXPECT_EQ(Crc32OfText(QStringLiteral("abc"), false).toStdString(), "352441C2");
    EXPECT_EQ(Crc32OfText(QStringLiteral("ob"), false).toStdString(), "000065E3");
    EXPECT_EQ(Crc32OfText(QStringLiteral("abc"), true).toStdString(), "AD957AB0");
    EXPECT_EQ(Crc32OfText(QString(), true).toStdString(), "00000000");
}

TEST(Crc32, PiecesGiveTheWholeValue) {
    const QByteArray bytes = dt::PatternBytes(100000);
    Crc32 whole;
    whole.add(bytes.constData(), std::size_t(bytes.size()));
    Crc32 pieces;
    // 100000 bytes make 128 pieces of 777 and a last one of 544, which std::min cuts to fit.
    for (qsizetype at = 0; at < bytes.size(); at += 777)
        pieces.add(bytes.constData() + at, std::size_t(std::min<qsizetype>(777, bytes.size() - at)));
    // An empty piece with a null pointer must leave the value unchanged.
    pieces.add(nullptr, 0);
    EXPECT_EQ(whole.hex().toStdString(), dt::ZlibCrcHex(bytes));
    EXPECT_EQ(pieces.value(), whole.value());
    EXPECT_EQ(Crc32().hex().toStdString(), "00000000");
}

} // namespace
