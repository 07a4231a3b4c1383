// SPDX-License-Identifier: GPL-3.0-or-later
#include "textbytes.h"

#include <gtest/gtest.h>

namespace {

// Checks how text becomes CP936 and UTF-16 bytes, against expected bytes spelled out here.
// Cp936Text runs once per Cp936Case, whose name becomes the test's name. The other tests cover the
// CP936 length up to the first NUL, the UTF-16 byte order and the flag by which TextBytes chooses
// between the two encodings.
struct Cp936Case {
    const char* name;
    QString text;
    QByteArray bytes;
};

class Cp936Text : public ::testing::TestWithParam<Cp936Case> {};

TEST_P(Cp936Text, Bytes) {
    const Cp936Case& c = GetParam();
    // Comparing hex makes a mismatch print as readable digits, even for bytes that are not valid
    // text.
    EXPECT_EQ(Cp936Bytes(c.text).toHex().toStdString(), c.bytes.toHex().toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cp936, Cp936Text,
    ::testing::Values(Cp936Case{"Ascii", QStringLiteral("abc"), QByteArray("abc")},
                      Cp936Case{"Empty", QString(), QByteArray()},
                      Cp936Case{"Chinese", QString::fromUtf8("中文"), QByteArray("\xD6\xD0\xCE\xC4")},
                      Cp936Case{"Mixed", QString::fromUtf8("a计算b"), QByteArray("a\xBC\xC6\xCB\xE3" "b")},
                      // A character outside the BMP is one '?', not one per surrogate.
                      Cp936Case{"Emoji", QString::fromUtf8("a😀b"), QByteArray("a?b")},
                      Cp936Case{"LoneSurrogate", QString(QChar(0xD800)) + QLatin1Char('x'), QByteArray("?x")},
                      Cp936Case{"NotInGbk", QString::fromUtf8("ä中"), QByteArray("?\xD6\xD0")},
                      // Characters after a miss still encode.
                      Cp936Case{"MissesBetweenHits", QString::fromUtf8("😀中ä文x"), QByteArray("?\xD6\xD0?\xCE\xC4x")},
                      Cp936Case{"Euro", QString::fromUtf8("€"), QByteArray("\x80")},
                      Cp936Case{"EmbeddedNul", QString::fromUtf8("a\0b", 3), QByteArray("a\0b", 3)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Cp936Length, CountsBytesUpToFirstNul) {
    EXPECT_EQ(Cp936Length(QString()), 0);
    EXPECT_EQ(Cp936Length(QStringLiteral("abc")), 3);
    EXPECT_EQ(Cp936Length(QString::fromUtf8("中文")), 4);
    // 7 is the UTF-8 size, two three-byte characters and the NUL; without it the conversion would
    // stop at the NUL. The length counts just the first character's two bytes.
    EXPECT_EQ(Cp936Length(QString::fromUtf8("中\0文", 7)), 2);
    EXPECT_EQ(Cp936Length(QString(QChar(0)) + QStringLiteral("abc")), 0);
    // Four UTF-16 units, but one '?' per surrogate pair.
    EXPECT_EQ(Cp936Length(QString::fromUtf8("😀😀")), 2);
}

TEST(UnicodeBytes, Utf16LowByteFirst) {
    EXPECT_EQ(UnicodeBytes(QStringLiteral("abc")).toHex().toStdString(), "610062006300");
    EXPECT_EQ(UnicodeBytes(QString::fromUtf8("中文")).toHex().toStdString(), "2d4e8765");
    // U+1F600 is the pair D83D DE00, with each unit stored low byte first.
    EXPECT_EQ(UnicodeBytes(QString::fromUtf8("😀")).toHex().toStdString(), "3dd800de");
    EXPECT_TRUE(UnicodeBytes(QString()).isEmpty());
    EXPECT_EQ(TextBytes(QStringLiteral("ab"), true), UnicodeBytes(QStringLiteral("ab")));
    EXPECT_EQ(TextBytes(QString::fromUtf8("中"), false), Cp936Bytes(QString::fromUtf8("中")));
}

} // namespace
