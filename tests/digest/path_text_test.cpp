// SPDX-License-Identifier: GPL-3.0-or-later
// File names are bytes; a path kept as text must give the same bytes back.
#include "filesys.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char* name;
    QByteArray bytes;
};

class PathText : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathText, BytesSurviveTheTrip) {
    const QByteArray& bytes = GetParam().bytes;
    const QString text = PathFromNative(bytes);
    EXPECT_EQ(NativePath(text), bytes);
    // Nothing of the text is an escaped byte when the bytes are valid UTF-8, so Qt's own
    // file functions see the same name.
    if (QString::fromUtf8(bytes).toUtf8() == bytes) {
        EXPECT_EQ(text, QString::fromUtf8(bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, PathText,
    ::testing::Values(PathCase{"ascii", "/tmp/a b.txt"}, PathCase{"chinese", "/tmp/\xe4\xb8\xad\xe6\x96\x87"},
                      PathCase{"emoji", "/tmp/\xf0\x9f\x98\x80"}, PathCase{"latin1", "/tmp/caf\xe9"},
                      PathCase{"lone continuation", "/tmp/\x80x"}, PathCase{"overlong slash", "/tmp/\xc0\xaf"},
                      PathCase{"encoded surrogate", "/tmp/\xed\xa0\x80"}, PathCase{"cut sequence", "/tmp/\xe4\xb8"},
                      PathCase{"beyond U+10FFFF", "/tmp/\xf4\x90\x80\x80"}, PathCase{"all high bytes", "\xff\xfe\xfd"}),
    [](const auto& p) {
        std::string n = p.param.name;
        for (char& c : n)
            if (c == ' ' || c == '+') c = '_';
        return n;
    });

TEST(PathText, DisplayShowsEscapedBytesAsReplacement) {
    EXPECT_EQ(DisplayPath(PathFromNative("/tmp/caf\xe9")), QString::fromUtf8("/tmp/caf\xef\xbf\xbd"));
    const QString fine = QString::fromUtf8("/tmp/\xe4\xb8\xad \xf0\x9f\x98\x80");
    EXPECT_EQ(DisplayPath(fine), fine);
}

// Shown names: UTF-8 as it is; a component that is not UTF-8 but GB18030 (as Chinese
// Windows systems write names) in that reading; one valid in neither as DisplayPath shows it.
struct ShownCase {
    const char* label;
    QByteArray bytes;
    const char* shownUtf8;
};

class ShownNames : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownNames, DisplayName) {
    EXPECT_EQ(DisplayName(GetParam().bytes), QString::fromUtf8(GetParam().shownUtf8));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownNames,
    ::testing::Values(ShownCase{"ascii", "a b.txt", "a b.txt"},
                      ShownCase{"utf8", "\xE5\x90\x8D\xE5\xAD\x97.txt", "\xE5\x90\x8D\xE5\xAD\x97.txt"},
                      ShownCase{"gbk", "\xC3\xFB\xD7\xD6.txt", "\xE5\x90\x8D\xE5\xAD\x97.txt"},
                      ShownCase{"gb18030FourBytes", "\x81\x30\x84\x38", "\xC2\xA9"},
                      ShownCase{"gbkUnderUtf8Folder", "/\xE4\xB8\xAD/\xC3\xFB\xD7\xD6", "/\xE4\xB8\xAD/\xE5\x90\x8D\xE5\xAD\x97"},
                      ShownCase{"neither", "bad\xFF\xFE.bin", "bad\xEF\xBF\xBD\xEF\xBF\xBD.bin"},
                      ShownCase{"cutGbk", "/tmp/caf\xE9", "/tmp/caf\xEF\xBF\xBD"},
                      ShownCase{"neitherBesideGbk", "\xC3\xFB/\x80", "\xE5\x90\x8D/\xEF\xBF\xBD"}),
    [](const auto& p) { return std::string(p.param.label); });

} // namespace
