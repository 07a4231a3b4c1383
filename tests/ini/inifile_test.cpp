// SPDX-License-Identifier: GPL-3.0-or-later
#include "inifile.h"
#include "testutil.h"
#include "../support/printable.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- reading -------------------------------------------------------------------------

struct ReadCase {
    // Used as the test's name suffix, so it must be unique among the rows and free of blanks and
    // punctuation other than underscores.
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    // nullopt means the key is not found, which differs from a key found with an empty value, as
    // in "A=".
    std::optional<QByteArray> expected;
};

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsValue) {
    const ReadCase& c = GetParam();
    const auto got = IniFile(c.file).value(c.section, c.key);
    // Presence is compared first, and fatally, so that c.expected surely holds a value when it is
    // dereferenced below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_EQ(Shown(*got), Shown(*c.expected));
    }
}

// Blanks go from around section, key and value but stay inside: "\t A \t=\t x y \t" gives "x y".
// Quotes go only as a matching pair, so "x' keeps both marks. The first '=' splits the line, hence
// A=b=c reads as "b=c". When a section name occurs twice only the first one is searched, even if
// the key stands just in the second; of two equal keys the first wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"Plain", "[Set]\nA=1\n", "Set", "A", "1"},
        ReadCase{"NamesIgnoreCase", "[sEt]\r\nalwaysONtop=0\r\n", "Set", "AlwaysOnTop", "0"},
        ReadCase{"BlanksTrimmed", "  [ Set ]  \n\t A \t=\t x y \t\r\n", "Set", "A", "x y"},
        ReadCase{"DoubleQuotesStripped", "[Set]\nA=\"5\"\n", "Set", "A", "5"},
        ReadCase{"SingleQuotesStripped", "[Set]\nA= 'q r' \n", "Set", "A", "q r"},
        ReadCase{"UnmatchedQuotesKept", "[Set]\nA=\"x'\n", "Set", "A", "\"x'"},
        ReadCase{"EmptyValue", "[Set]\nA=\n", "Set", "A", ""},
        ReadCase{"LastLineWithoutNewline", "[Set]\nA=7", "Set", "A", "7"},
        ReadCase{"TextAfterHeaderIgnored", "[Set] ; main\nA=1\n", "Set", "A", "1"},
        ReadCase{"ValueMayHoldEquals", "[Set]\nA=b=c\n", "Set", "A", "b=c"},
        ReadCase{"FirstOfTwoKeys", "[Set]\nA=1\nA=2\n", "Set", "A", "1"},
        ReadCase{"OnlyFirstOfTwoSections", "[Set]\nB=1\n[Set]\nA=2\n", "Set", "A", std::nullopt},
        ReadCase{"MissingKey", "[Set]\nB=1\n", "Set", "A", std::nullopt},
        ReadCase{"MissingSection", "[Other]\nA=1\n", "Set", "A", std::nullopt},
        ReadCase{"KeyBeforeAnySection", "A=1\n[Set]\n", "Set", "A", std::nullopt},
        ReadCase{"CommentIsNoKey", "[Set]\n;A=1\n  ; A=2\n", "Set", "A", std::nullopt},
        ReadCase{"HeaderWithoutBracketIsNoSection", "[Set\nA=1\n", "Set", "A", std::nullopt},
        ReadCase{"LineWithoutEqualsIsNoKey", "[Set]\nA\n", "Set", "A", std::nullopt},
        // Only ASCII letters fold: 0xC9 and 0xE9 are one letter in Latin-1, not in CP936.
        ReadCase{"Cp936NameExact", "[Set]\n\xc9\xe8=1\n", "Set", "\xc9\xe8", "1"},
        ReadCase{"Cp936NameNotFolded", "[Set]\n\xc9\xe8=1\n", "Set", "\xe9\xe8", std::nullopt}),
    [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

struct IntCase {
    const char* text;
    int expected;
};

class ProfileInt : public testing::TestWithParam<IntCase> {};

TEST_P(ProfileInt, Parses) { EXPECT_EQ(IniFile::ParseProfileInt(GetParam().text), GetParam().expected); }

// Blanks may lead, then one sign, then digits up to the first other character: "3.9" stops at the
// dot and gives 3, "0x10" stops at the x and gives 0. A blank or second sign after the sign leaves
// no digits, so the result is 0. Values outside int stop at its nearest limit instead of wrapping.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileInt,
                         testing::Values(IntCase{"0", 0}, IntCase{"1", 1}, IntCase{"12abc", 12}, IntCase{"", 0},
                                         IntCase{"abc", 0}, IntCase{"0x10", 0}, IntCase{"  42", 42},
                                         IntCase{"-7", -7}, IntCase{"+5", 5}, IntCase{"- 5", 0}, IntCase{"--5", 0},
                                         IntCase{"3.9", 3}, IntCase{"007", 7}, IntCase{"2147483647", INT_MAX},
                                         IntCase{"2147483648", INT_MAX}, IntCase{"-2147483648", INT_MIN},
                                         IntCase{"-2147483649", INT_MIN},
                                         IntCase{"4294967296", INT_MAX}, // would wrap to 0 (off)
                                         IntCase{"99999999999999999999999999", INT_MAX}));

// The default stands in only for a missing section or key. A key that is present but empty or not
// a number reads as 0, not 9.
TEST(IniReadInt, DefaultOnlyWhenAbsent) {
    // Num is quoted to show that the quotes are gone before the number is parsed; otherwise it
    // would read as 0.
    const IniFile ini(QByteArray("[Set]\nEmpty=\nText=x\nNum=\"3\"\n"));
    EXPECT_EQ(ini.readInt("Set", "Missing", 9), 9);
    EXPECT_EQ(ini.readInt("Nope", "Num", 9), 9);
    EXPECT_EQ(ini.readInt("Set", "Empty", 9), 0);
    EXPECT_EQ(ini.readInt("Set", "Text", 9), 0);
    EXPECT_EQ(ini.readInt("SET", "num", 9), 3);
}

// ---- writing -------------------------------------------------------------------------

struct Write {
    const char* section;
    const char* key;
    // A C string ends at its first NUL, so a value containing one cannot be given here; BadWrite
    // covers that with QByteArray.
    const char* value;
};

struct WriteCase {
    const char* name;
    QByteArray before;
    // Applied in order to one IniFile, so later writes see what earlier ones did to the bytes.
    std::vector<Write> writes;
    QByteArray after;
};

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyWhatIsWritten) {
    const WriteCase& c = GetParam();
    IniFile ini(c.before);
    for (const Write& w : c.writes) ASSERT_TRUE(ini.writeString(w.section, w.key, w.value)) << w.key;
    EXPECT_EQ(Shown(ini.bytes()), Shown(c.after));
    // Each key reads back the last value written to it.
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
        const Write& w = c.writes[i];
        // A later write to the same section and key, ignoring case, replaces this one. In
        // RewriteSameKeyTwice, Set/A=1 is followed by set/a=2, so the first is skipped and only
        // "2" is read back.
        bool overwritten = false;
        for (std::size_t j = i + 1; j < c.writes.size(); ++j)
            overwritten |= qstricmp(w.section, c.writes[j].section) == 0 && qstricmp(w.key, c.writes[j].key) == 0;
        if (!overwritten) {
            // Comparing with the raw value works because no row writes outer blanks or quotes,
            // which reading would strip.
            EXPECT_EQ(ini.value(w.section, w.key), QByteArray(w.value)) << w.key;
        }
    }
}

// A new key goes right after the section's last key, ahead of any comment or blank line that
// follows; in a section without keys it goes after the last line that is not blank. A new section
// goes at the end with one blank line before it, and none is added if one is there already. So ";
// c" first gets its missing newline, then a blank line, then [Set]. Replacing a value keeps the
// key's spelling, its indent and the blanks around '=', but drops those after the old value.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    testing::Values(
        WriteCase{"EmptyFileGetsSection", "", {{"Set", "A", "1"}, {"Set", "B", "0"}}, "[Set]\nA=1\nB=0\n"},
        WriteCase{"CrlfKeptAndUsed", "[Set]\r\nA=0\r\n", {{"Set", "A", "1"}, {"Set", "B", "2"}},
                  "[Set]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"NoFinalNewlineKeptOnReplace", "[Set]\nA=0", {{"Set", "A", "1"}}, "[Set]\nA=1"},
        WriteCase{"NoFinalNewlineGetsOneBeforeNewKey", "[Set]\nA=0", {{"Set", "B", "2"}}, "[Set]\nA=0\nB=2\n"},
        WriteCase{"LoneCrAtEndBecomesCrlf", "[Set]\nA=0\r", {{"Set", "B", "1"}}, "[Set]\nA=0\r\nB=1\n"},
        WriteCase{"ReplaceKeepsSpellingAndSpacing", "[set]\n  alwaysontop = 0  \n", {{"Set", "AlwaysOnTop", "1"}},
                  "[set]\n  alwaysontop = 1\n"},
        WriteCase{"NewKeyAfterLastKey", "[Set]\nA=1\n; note\n\n[Other]\nX=1\n", {{"Set", "B", "2"}, {"Set", "C", "3"}},
                  "[Set]\nA=1\nB=2\nC=3\n; note\n\n[Other]\nX=1\n"},
        WriteCase{"SectionWithoutKeys", "[Set]\n; about\n\n[Next]\n", {{"Set", "A", "1"}},
                  "[Set]\n; about\nA=1\n\n[Next]\n"},
        WriteCase{"NewSectionAfterBlankLine", "[Other]\nX=1\n", {{"Set", "A", "1"}}, "[Other]\nX=1\n\n[Set]\nA=1\n"},
        WriteCase{"NoSecondBlankLine", "[Other]\r\nX=1\r\n\r\n", {{"Set", "A", "1"}},
                  "[Other]\r\nX=1\r\n\r\n[Set]\r\nA=1\r\n"},
        WriteCase{"NewSectionAfterUnterminatedLine", "; c", {{"Set", "A", "1"}}, "; c\n\n[Set]\nA=1\n"},
        WriteCase{"FirstOfTwoSections", "[Set]\nA=0\n[Set]\nA=5\n", {{"Set", "A", "1"}}, "[Set]\nA=1\n[Set]\nA=5\n"},
        WriteCase{"SameNameInOtherSectionUntouched", "[Other]\nA=0\n[Set]\n", {{"Set", "A", "1"}},
                  "[Other]\nA=0\n[Set]\nA=1\n"},
        WriteCase{"SameNameBeforeAnySectionUntouched", "A=0\n[Set]\nB=1\n", {{"Set", "A", "1"}},
                  "A=0\n[Set]\nB=1\nA=1\n"},
        WriteCase{"CommentedKeyUntouched", "[Set]\n;A=0\n", {{"Set", "A", "1"}}, "[Set]\n;A=0\nA=1\n"},
        WriteCase{"Cp936AndUnknownLinesKept", "\xc9\xe8\xd6\xc3\n[Set]\nnot a key\n\xb2\xe2=\xca\xd4\nA=0\n",
                  {{"Set", "A", "1"}}, "\xc9\xe8\xd6\xc3\n[Set]\nnot a key\n\xb2\xe2=\xca\xd4\nA=1\n"},
        WriteCase{"EmptyValue", "[Set]\nA=0\n", {{"Set", "A", ""}}, "[Set]\nA=\n"},
        // A CR after '=' ends the line (or half of its ending), it is no blank to keep
        // before the value (found by the INI fuzzer).
        WriteCase{"CrAfterEmptyValueNotKept", "[Set]\nA=\r", {{"Set", "A", "1"}}, "[Set]\nA=1"},
        WriteCase{"CrBeforeCrlfNotKept", "[Set]\r\nA= \r\r\n", {{"Set", "A", "1"}}, "[Set]\r\nA= 1\r\n"},
        WriteCase{"EmptyValueTwiceOverCr", "[Set]\nA=\r", {{"Set", "A", ""}, {"Set", "A", "-5"}, {"Other", "B", "1"}},
                  "[Set]\nA=-5\n\n[Other]\nB=1\n"},
        WriteCase{"RewriteSameKeyTwice", "", {{"Set", "A", "1"}, {"set", "a", "2"}}, "[Set]\nA=2\n"}),
    [](const testing::TestParamInfo<WriteCase>& row) { return std::string(row.param.name); });

// A key's bytes depend on the file and the last value written to it, never on the
// values written to it before.
struct HistoryCase {
    const char* name;
    QByteArray before;
    // May be empty strings or start with blanks: the values most likely to be mistaken for the
    // line's own layout on the next write.
    std::vector<QByteArray> earlier; // written first, in order
    QByteArray last;
    // Expected from both routes, the single write and the stepwise one.
    QByteArray after;
};

class IniWriteHistory : public testing::TestWithParam<HistoryCase> {};

TEST_P(IniWriteHistory, LastValueAloneDecides) {
    const HistoryCase& c = GetParam();
    // Two objects start from the same bytes: this one gets only the last value, the other gets the
    // earlier values first. Both must end up equal to c.after.
    IniFile direct(c.before);
    ASSERT_TRUE(direct.writeString("Set", "k", c.last));
    EXPECT_EQ(Shown(direct.bytes()), Shown(c.after));
    IniFile stepwise(c.before);
    for (const QByteArray& v : c.earlier) ASSERT_TRUE(stepwise.writeString("Set", "k", v)) << Shown(v);
    ASSERT_TRUE(stepwise.writeString("Set", "k", c.last));
    EXPECT_EQ(Shown(stepwise.bytes()), Shown(c.after));
}

// Only spaces and tabs after '=' count as layout; CR, \v and \f belong to the old value and go
// with it. LayoutKept holds "  k =\t 0 " and ends as "  k =\t 1", whatever was written between.
// Blanks that came with a value never become layout: after " x" over "k=0", writing 1 gives "k=1".
// Nor do they add to it: " x" over "k = 0" gives "k = x", with a single blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteHistory,
    testing::Values(
        // A hand-edited stray CR after '=' is part of the old value, not of the layout: once
        // the value is empty it would join the line's LF and turn it into a CRLF.
        HistoryCase{"StrayCrAfterEquals", "[Set]\nk=\rv\n", {""}, "1", "[Set]\nk=1\n"},
        HistoryCase{"StrayCrEmptyTwice", "[Set]\nk=\rv\n", {"", "1"}, "", "[Set]\nk=\n"},
        HistoryCase{"StrayCrInCrlfFile", "[Set]\r\nk= \r\r\n", {""}, "1", "[Set]\r\nk= 1\r\n"},
        HistoryCase{"OtherBlanksAfterEquals", "[Set]\nk=\v\f0\n", {""}, "1", "[Set]\nk=1\n"},
        HistoryCase{"LayoutKept", "[Set]\n  k =\t 0 \n", {"", " a", "b"}, "1", "[Set]\n  k =\t 1\n"},
        HistoryCase{"LeadingBlankValueBetween", "[Set]\nk=0\n", {" x"}, "1", "[Set]\nk=1\n"},
        HistoryCase{"LeadingBlankValueLast", "[Set]\nk = 0\n", {"1", ""}, " x", "[Set]\nk = x\n"},
        HistoryCase{"NewKeyLeadingBlankValue", "[Set]\nA=0\n", {" x", ""}, "1", "[Set]\nA=0\nk=1\n"},
        HistoryCase{"NewSectionLeadingBlankValue", "", {"\tx"}, "1", "[Set]\nk=1\n"},
        HistoryCase{"LastLineWithoutNewline", "[Set]\nk=\r", {""}, "1", "[Set]\nk=1"}),
    [](const testing::TestParamInfo<HistoryCase>& row) { return std::string(row.param.name); });

// A key added after the file's last line gives that line its newline; the line's layout
// stays as the file had it, not as an earlier value left it.
TEST(IniWriteHistoryAcrossKeys, NewKeyAfterUnterminatedKeyLine) {
    // The tab after '=' is the file's layout and the blank in " x" is not. Writing j then ends k's
    // line with a newline, and the last write must still give "k=\t2", not a line with the blank
    // left over.
    IniFile stepwise(QByteArray("[Set]\nk=\t0"));
    ASSERT_TRUE(stepwise.writeString("Set", "k", " x"));
    ASSERT_TRUE(stepwise.writeString("Set", "j", "1"));
    ASSERT_TRUE(stepwise.writeString("Set", "k", "2"));
    // Same final values without the detour through " x", so the two results must match byte for
    // byte.
    IniFile direct(QByteArray("[Set]\nk=\t0"));
    ASSERT_TRUE(direct.writeString("Set", "k", "2"));
    ASSERT_TRUE(direct.writeString("Set", "j", "1"));
    EXPECT_EQ(Shown(stepwise.bytes()), Shown(QByteArray("[Set]\nk=\t2\nj=1\n")));
    EXPECT_EQ(Shown(direct.bytes()), Shown(stepwise.bytes()));
}

// QByteArray rather than const char*, because one row carries a NUL inside its value and needs an
// explicit length.
struct BadWrite {
    QByteArray section, key, value;
};

class IniRejects : public testing::TestWithParam<BadWrite> {};

// A refused write returns false and leaves the bytes exactly as they were, not half changed.
TEST_P(IniRejects, NameOrValueThatWouldBreakTheFile) {
    const QByteArray before("[Set]\nA=0\n");
    IniFile ini(before);
    const BadWrite& w = GetParam();
    EXPECT_FALSE(ini.writeString(w.section, w.key, w.value));
    EXPECT_EQ(Shown(ini.bytes()), Shown(before));
}

// Each of these would read back as something else. "1\n[Evil]" would open a new section, and key
// "A=B" with value 1 would read as key A with value "B=1". Outer blanks are trimmed on reading, so
// " Set" or "A " could never be found again. A ']' ends the header early, a leading ';' makes the
// line a comment and a leading '[' makes it a header.
INSTANTIATE_TEST_SUITE_P(Cases, IniRejects,
                         testing::Values(BadWrite{"Set", "A", "1\n[Evil]"}, BadWrite{"Set", "A", "x\ry"},
                                         BadWrite{"Set", "A", QByteArray("x\0y", 3)}, BadWrite{"Set", "A=B", "1"},
                                         BadWrite{"", "A", "1"}, BadWrite{"Set", "", "1"},
                                         BadWrite{" Set", "A", "1"}, BadWrite{"Set", "A ", "1"},
                                         BadWrite{"Se]t", "A", "1"}, BadWrite{"Set", ";A", "1"},
                                         BadWrite{"Set", "[A", "1"}, BadWrite{"Se\nt", "A", "1"}));

// ---- files ---------------------------------------------------------------------------

class IniFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Builds the file from the given bytes alone and never loads what is at the path, so a save
    // that succeeds replaces the whole content.
    static bool Save(const QString& path, const QByteArray& bytes) { return IniFile(bytes).save(path); }
    QTemporaryDir dir;
};

TEST_F(IniFiles, LoadStatusTellsMissingFromUnreadable) {
    // Has no value until a load writes it; each check below therefore follows its own load.
    IniFile::LoadStatus status;
    EXPECT_TRUE(IniFile::load(at("none.ini"), &status).bytes().isEmpty());
    EXPECT_EQ(status, IniFile::LoadStatus::Missing);

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    IniFile::load(at("folder.ini"), &status);
    EXPECT_EQ(status, IniFile::LoadStatus::Unreadable);

    PutFile(at("big.ini"), "[Set]\n");
    // Extends the file to one byte over the limit without writing the data, so the test needs
    // hardly any disk space.
    ASSERT_EQ(::truncate(QFile::encodeName(at("big.ini")).constData(), IniFile::kMaxBytes + 1), 0);
    IniFile::load(at("big.ini"), &status);
    EXPECT_EQ(status, IniFile::LoadStatus::Unreadable);

    // CRLF and a last line without newline, to show that loading hands the bytes over unchanged.
    PutFile(at("ok.ini"), "[Set]\r\nA=1");
    EXPECT_EQ(IniFile::load(at("ok.ini"), &status).bytes(), QByteArray("[Set]\r\nA=1"));
    EXPECT_EQ(status, IniFile::LoadStatus::Loaded);
}

// No other process has the pipe open, so an ordinary open would wait for one without end, both for
// reading and for writing. Load and save must each give up at once instead.
TEST_F(IniFiles, FifoDoesNotHang) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo.ini")).constData(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    IniFile::LoadStatus status;
    IniFile::load(at("fifo.ini"), &status);
    EXPECT_EQ(status, IniFile::LoadStatus::Unreadable);
    EXPECT_FALSE(Save(at("fifo.ini"), "x"));
    // The steady clock is used because a change of the system time cannot move it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(IniFiles, ReplaceKeepsModeAndLeavesNoTemporaryFile) {
    const QString path = at("Set.ini");
    PutFile(path, "old");
    // Unlike the 0644 a new file gets under the common umask 022, so a save that lost the old mode
    // would show.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(Save(path, "new\n"));
    EXPECT_EQ(FileBytes(path), QByteArray("new\n"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // 07777 cuts off the file type bits of st_mode and keeps the permissions along with setuid,
    // setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("Set.ini")});
}

TEST_F(IniFiles, NewFileFollowsUmask) {
    // 0666 without the bits of 027 is 0640. A temporary file made with the usual private mode 0600
    // and renamed as it is would fail the check below.
    const mode_t old = ::umask(027);
    // The result is kept rather than asserted here: the umask belongs to the whole process, and a
    // failing ASSERT would return before it is put back.
    const bool ok = Save(at("Set.ini"), "x");
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(at("Set.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFiles, SymlinkIsWrittenThrough) {
    PutFile(at("real.ini"), "old");
    ASSERT_TRUE(QFile::link(at("real.ini"), at("Set.ini")));
    ASSERT_TRUE(Save(at("Set.ini"), "new"));
    // Renaming a new file over the link's own path would leave a regular file here and the old
    // text in real.ini.
    EXPECT_TRUE(QFileInfo(at("Set.ini")).isSymLink());
    EXPECT_EQ(FileBytes(at("real.ini")), QByteArray("new"));
}

TEST_F(IniFiles, ReadOnlyFileIsNotReplaced) {
    // Permission bits do not stop root, so the save would succeed and the test would say nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const QString path = at("Set.ini");
    PutFile(path, "keep");
    // The folder itself stays writable, so renaming a new file over this one would work; the save
    // has to refuse because of the file's own mode.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    EXPECT_FALSE(Save(path, "x"));
    EXPECT_EQ(FileBytes(path), QByteArray("keep"));
}

} // namespace
