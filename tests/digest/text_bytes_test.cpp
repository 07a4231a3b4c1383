// SPDX-License-Identifier: GPL-3.0-or-later
#include "textbytes.h"

#include <gtest/gtest.h>

namespace {

// The expected bytes are a QByteArray, not a C string, so a case can contain a NUL.
struct AnsiCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

class Ansi : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(Ansi, Bytes) {
    const AnsiCase& c = GetParam();
    // Compared as hex, so a failure prints readable digits even for bytes that are not valid text.
    EXPECT_EQ(AnsiBytes(c.text).toHex().toStdString(), c.bytes.toHex().toStdString());
}

// The literal "\xE3" "b" is split because b is a hex digit and would otherwise be read as part of
// the escape. Cases with a NUL pass their length, or the text would end there.
INSTANTIATE_TEST_SUITE_P(
    Cp936, Ansi,
    ::testing::Values(AnsiCase{"Ascii", QStringLiteral("abc"), QByteArray("abc")},
                      AnsiCase{"Empty", QString(), QByteArray()},
                      AnsiCase{"Chinese", QString::fromUtf8("中文"), QByteArray("\xD6\xD0\xCE\xC4")},
                      AnsiCase{"Mixed", QString::fromUtf8("a计算b"), QByteArray("a\xBC\xC6\xCB\xE3" "b")},
                      // A character outside the BMP is one '?', not one per surrogate.
                      AnsiCase{"Emoji", QString::fromUtf8("a😀b"), QByteArray("a?b")},
                      AnsiCase{"LoneSurrogate", QString(QChar(0xD800)) + QLatin1Char('x'), QByteArray("?x")},
                      AnsiCase{"NotInGbk", QString::fromUtf8("ä中"), QByteArray("?\xD6\xD0")},
                      // Characters after a miss still encode.
                      AnsiCase{"MissesBetweenHits", QString::fromUtf8("😀中ä文x"), QByteArray("?\xD6\xD0?\xCE\xC4x")},
                      AnsiCase{"Euro", QString::fromUtf8("€"), QByteArray("\x80")},
                      AnsiCase{"EmbeddedNul", QString::fromUtf8("a\0b", 3), QByteArray("a\0b", 3)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AnsiLength, CountsBytesUpToFirstNul) {
    EXPECT_EQ(AnsiLength(QString()), 0);
    EXPECT_EQ(AnsiLength(QStringLiteral("abc")), 3);
    EXPECT_EQ(AnsiLength(QString::fromUtf8("中文")), 4);
    // The 7 counts UTF-8 bytes: 3 + 1 + 3. The first character takes two CP936 bytes, and counting
    // stops at the NUL.
    EXPECT_EQ(AnsiLength(QString::fromUtf8("中\0文", 7)), 2);
    EXPECT_EQ(AnsiLength(QString(QChar(0)) + QStringLiteral("abc")), 0);
    // Two characters outside the BMP are four UTF-16 units but two '?' bytes.
    EXPECT_EQ(AnsiLength(QString::fromUtf8("😀😀")), 2);
}

TEST(UnicodeBytes, Utf16LowByteFirst) {
    EXPECT_EQ(UnicodeBytes(QStringLiteral("abc")).toHex().toStdString(), "610062006300");
    EXPECT_EQ(UnicodeBytes(QString::fromUtf8("中文")).toHex().toStdString(), "2d4e8765");
    // U+1F600 is the surrogate pair D83D DE00, and each unit is written low byte first.
    EXPECT_EQ(UnicodeBytes(QString::fromUtf8("😀")).toHex().toStdString(), "3dd800de");
    EXPECT_TRUE(UnicodeBytes(QString()).isEmpty());
    // The flag picks the encoding: true for UTF-16, false for CP936.
    EXPECT_EQ(TextBytes(QStringLiteral("ab"), true), UnicodeBytes(QStringLiteral("ab")));
    EXPECT_EQ(TextBytes(QString::fromUtf8("中"), false), AnsiBytes(QString::fromUtf8("中")));
}

} // namespace
