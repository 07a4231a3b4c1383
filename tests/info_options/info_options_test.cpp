// SPDX-License-Identifier: GPL-3.0-or-later
#include "info_options.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {
// The table rows repeat these texts as literals, so a change here needs the same change there. The
// non-ASCII help text makes the comparison check that it is printed as UTF-8.
const InfoTexts kTexts{QStringLiteral("用法: x [文件]\n"), QStringLiteral("x 1.2.3\n")};

// One row sets up two temporary folders, passes them in order with the arguments, and states the
// outcome. When answered is false, printed is empty: an option that is not answered must leave
// stdout alone.
struct Case {
    const char* name;
    QByteArrayList arguments;
    const char* entryInFirst;  // entry made in the first folder looked in, or null
    const char* entryInSecond; // likewise in the second
    bool answered;
    const char* printed;
};

class InfoOptions : public testing::TestWithParam<Case> {};

TEST_P(InfoOptions, AnswersOnlyALoneOptionThatNamesNoFile) {
    const Case& c = GetParam();
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // A dangling link counts as an entry: the command line would try to open it.
    if (c.entryInFirst) {
        // A lookup that follows links would report no entry here, answer the option and fail the
        // row.
        ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(first.filePath(c.entryInFirst))), 0);
    }
    if (c.entryInSecond) {
        QFile f(second.filePath(c.entryInSecond));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Capture starts after the set-up assertions, which return early on failure, and ends before
    // the expectations, so their failure messages are not swallowed.
    testing::internal::CaptureStdout();
    const auto status =
        AnswerInfoOption(c.arguments, {QFile::encodeName(first.path()), QFile::encodeName(second.path())}, kTexts);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status.has_value(), c.answered);
    if (c.answered) {
        EXPECT_EQ(*status, 0);
    }
    EXPECT_EQ(out, c.printed);
}

// Only an entry with the option's own name blocks the answer: "--version" beside a file "--help"
// still prints the version, while "--help" beside that file prints nothing. The row name becomes
// part of the test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, InfoOptions,
    testing::Values(Case{"help", {"--help"}, nullptr, nullptr, true, "用法: x [文件]\n"},
                    Case{"version", {"--version"}, nullptr, nullptr, true, "x 1.2.3\n"},
                    Case{"help_with_a_file", {"--help", "a"}, nullptr, nullptr, false, ""},
                    Case{"two_options", {"--version", "--help"}, nullptr, nullptr, false, ""},
                    Case{"other_case", {"--HELP"}, nullptr, nullptr, false, ""},
                    Case{"short_form", {"-h"}, nullptr, nullptr, false, ""},
                    Case{"file_named_help_in_working_folder", {"--help"}, "--help", nullptr, false, ""},
                    Case{"file_named_version_in_program_folder", {"--version"}, nullptr, "--version", false, ""},
                    Case{"other_file_does_not_matter", {"--version"}, "--help", nullptr, true, "x 1.2.3\n"},
                    Case{"no_arguments", {}, nullptr, nullptr, false, ""}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(ProgramFolder, IsTheFolderOfThisTest) {
    char exe[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the byte held back supply one.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // Cutting at the last slash drops the slash too: "/a/b/t" gives "/a/b".
    const QByteArray expected = QByteArray(exe).left(QByteArray(exe).lastIndexOf('/'));
    EXPECT_EQ(ProgramFolder(), expected);
}
} // namespace
