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

} // namespace
