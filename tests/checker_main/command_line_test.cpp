// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of a table: the arguments, the folder names are taken from (the program's for
// CommandLinePath, the working one for ResolveCommandLineFile) and the name expected.
template <class Args, class Text> struct Case {
    const char* name;
    Args args;
    Text folder;
    Text expected;
};

template <class C> std::string RowName(const testing::TestParamInfo<C>& row) { return row.param.name; }

using CmdCase = Case<QStringList, QString>;

class CommandLine : public testing::TestWithParam<CmdCase> {};

TEST_P(CommandLine, Tidies) {
    const CmdCase& c = GetParam();
    EXPECT_EQ(CommandLinePath(c.args, c.folder).toStdString(), c.expected.toStdString());
}

const QString kFolder = QStringLiteral("/opt/kestrune");

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        CmdCase{"QuotedPathWithSpaces", {QStringLiteral("\"/home/u/My Files/a b.txt\"")}, kFolder,
                QStringLiteral("/home/u/My Files/a b.txt")},
        CmdCase{"UnquotedPathSplitIntoArgs", {QStringLiteral("/home/u/My"), QStringLiteral("Files/a.txt")}, kFolder,
                QStringLiteral("/home/u/My Files/a.txt")},
        CmdCase{"BareNameTakenFromProgramFolder", {QStringLiteral("readme.txt")}, kFolder,
                QStringLiteral("/opt/kestrune/readme.txt")},
        CmdCase{"QuotedBareName", {QStringLiteral("\"read me.txt\"")}, kFolder,
                QStringLiteral("/opt/kestrune/read me.txt")},
        CmdCase{"SeveralBareWords", {QStringLiteral("a"), QStringLiteral("b")}, kFolder,
                QStringLiteral("/opt/kestrune/a b")},
        CmdCase{"Empty", {}, kFolder, QString()},
        CmdCase{"OnlyQuotes", {QStringLiteral("\"\"\"")}, kFolder, QString()},
        CmdCase{"OnlyBlanks", {QStringLiteral("  "), QString()}, kFolder, QString()},
        CmdCase{"BlanksAroundTrimmed", {QStringLiteral("  /tmp/x  ")}, kFolder, QStringLiteral("/tmp/x")},
        CmdCase{"QuotesInsideRemoved", {QStringLiteral("\"/tmp/a\"\"b\"")}, kFolder, QStringLiteral("/tmp/ab")},
        CmdCase{"ProgramAtRoot", {QStringLiteral("x")}, QStringLiteral("/"), QStringLiteral("/x")}),
    RowName<CmdCase>);

// The exact-name rule on entries every system has; the start-up tests cover the names.
using ResolveCase = Case<QByteArrayList, QByteArray>;

class ResolveCommandLine : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveCommandLine, TakesExistingNamesAsGiven) {
    const ResolveCase& c = GetParam();
    EXPECT_EQ(ResolveCommandLineFile(c.args, c.folder, kFolder).toStdString(), c.expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveCommandLine,
    testing::Values(
        // A relative name found in the working folder, not in the program's.
        ResolveCase{"RelativeFromWorkingFolder", {"tmp"}, "/", "/tmp"},
        ResolveCase{"WorkingFolderWithSlash", {"tmp"}, "/usr/../", "/usr/../tmp"},
        // Only a single argument is a whole name; more are joined as before.
        ResolveCase{"TwoArgumentsJoined", {"/tmp", "x"}, "/", "/tmp x"},
        ResolveCase{"NothingThereIsTidied", {"\"/tmp/a b\""}, "/", "/tmp/a b"},
        ResolveCase{"EmptyArgument", {""}, "/", ""}),
    RowName<ResolveCase>);

} // namespace
