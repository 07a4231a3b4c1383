// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"
#include "testutil.h"
#include "../support/printable.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

namespace {

// Checks that the settings record in CheckerSettings survives the trip through Set.ini. Loading
// fills that global from the file; saving writes it back into the same file, keeping the lines,
// comments and sections that are not settings. One table loads and saves a file per row, and
// separate tests cover changed values, an unchanged file, saves that cannot succeed, and the
// choice between a file beside the program and the per-user one. The global outlives a test, so
// tests that check loaded values reset it before loading.
const QByteArray kDefaults("[Set]\nAlwaysOnTop=1\nAddMenu=0\nCalcString=0\nLowerHash=0\nMDHashType=0\nSHAHashType=0\n");

// Rows fill this by position: the four flags, then the two indexes. The defaults are therefore
// {true, false, false, false, 0, 0}.
struct Expected {
    bool top, menu, string, lower;
    int md, sha;
};

struct ConfigCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores, as GoogleTest demands.
    const char* name;
    std::optional<QByteArray> file; // nullopt: no Set.ini at all
    Expected loaded;
    QByteArray saved; // the file after loading and saving again unchanged
};

class ConfigRoundTrip : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigRoundTrip, LoadsThenSavesBack) {
    const ConfigCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Set.ini"));
    // EmptyFile holds an empty QByteArray and so gets a file of no bytes; NoFile holds nullopt and
    // leaves the path free.
    if (c.file) PutFile(path, *c.file);

    // Without this reset, a field that loading left alone would still hold the previous row's
    // value.
    CheckerSettings = CheckerSettingsData{};
    LoadConfigFrom(path);
    const CheckerSettingsData& s = CheckerSettings;
    EXPECT_EQ(s.alwaysOnTop, c.loaded.top);
    EXPECT_EQ(s.menuEntry, c.loaded.menu);
    EXPECT_EQ(s.startInStringView, c.loaded.string);
    EXPECT_EQ(s.lowerHash, c.loaded.lower);
    EXPECT_EQ(s.mdAlgorithm, c.loaded.md);
    EXPECT_EQ(s.shaAlgorithm, c.loaded.sha);

    // Saving to the path just loaded lets the old bytes shape the result: the row with CRLF lines
    // gets its new keys with CRLF too.
    ASSERT_TRUE(SaveConfigTo(path));
    EXPECT_EQ(Shown(FileBytes(path)), Shown(c.saved));
    // An exact listing also catches a temporary file left behind by the save.
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("Set.ini")});
}

// Keys already in the file keep their place and spelling; absent ones follow the section's last
// key in the order of kDefaults. An absent AlwaysOnTop loads as on, but an empty one reads 0 and
// is off. The highest indexes kept are 2 for MD and 3 for SHA, so 3 and 4 are each one too many
// and go back to 0. LowerHash=99999999999 does not fit an int, yet must still count as on and be
// saved as 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRoundTrip,
    testing::Values(
        ConfigCase{"NoFile", std::nullopt, {true, false, false, false, 0, 0}, kDefaults},
        ConfigCase{"EmptyFile", QByteArray(), {true, false, false, false, 0, 0}, kDefaults},
        ConfigCase{"AlwaysOnTopOff", "[Set]\r\nAlwaysOnTop=0\r\n", {false, false, false, false, 0, 0},
                   "[Set]\r\nAlwaysOnTop=0\r\nAddMenu=0\r\nCalcString=0\r\nLowerHash=0\r\nMDHashType=0\r\nSHAHashType=0\r\n"},
        ConfigCase{"NonZeroFlagsAreOnAndWrittenAsOne",
                   "[Set]\nAlwaysOnTop=2\nAddMenu=-1\nCalcString=7x\nLowerHash=99999999999\n",
                   {true, true, true, true, 0, 0},
                   "[Set]\nAlwaysOnTop=1\nAddMenu=1\nCalcString=1\nLowerHash=1\nMDHashType=0\nSHAHashType=0\n"},
        ConfigCase{"IndexesAboveRangeReset", "[Set]\nMDHashType=3\nSHAHashType=4\n", {true, false, false, false, 0, 0},
                   "[Set]\nMDHashType=0\nSHAHashType=0\nAlwaysOnTop=1\nAddMenu=0\nCalcString=0\nLowerHash=0\n"},
        ConfigCase{"NegativeIndexReset", "[Set]\nMDHashType=-1\nSHAHashType=-1\n", {true, false, false, false, 0, 0},
                   "[Set]\nMDHashType=0\nSHAHashType=0\nAlwaysOnTop=1\nAddMenu=0\nCalcString=0\nLowerHash=0\n"},
        ConfigCase{"HighestIndexesKept", "[Set]\nMDHashType=2\nSHAHashType=3\n", {true, false, false, false, 2, 3},
                   "[Set]\nMDHashType=2\nSHAHashType=3\nAlwaysOnTop=1\nAddMenu=0\nCalcString=0\nLowerHash=0\n"},
        ConfigCase{"EmptyAndTextValuesReadZero", "[Set]\nAlwaysOnTop=\nMDHashType=two\n",
                   {false, false, false, false, 0, 0},
                   "[Set]\nAlwaysOnTop=0\nMDHashType=0\nAddMenu=0\nCalcString=0\nLowerHash=0\nSHAHashType=0\n"},
        ConfigCase{"LowerCaseKeysUpdatedInPlace",
                   "[set]\nalwaysontop=0\naddmenu=1\ncalcstring=1\nlowerhash=1\nmdhashtype=1\nshahashtype=2\n",
                   {false, true, true, true, 1, 2},
                   "[set]\nalwaysontop=0\naddmenu=1\ncalcstring=1\nlowerhash=1\nmdhashtype=1\nshahashtype=2\n"},
        ConfigCase{"OtherSectionsAndCommentsUntouched",
                   "; Kestrune\n[Window]\nLeft=10\n\n[Set]\n; mine\nLowerHash = 1\n\n[Extra]\r\nAlwaysOnTop=0\nx",
                   {true, false, false, true, 0, 0},
                   "; Kestrune\n[Window]\nLeft=10\n\n[Set]\n; mine\nLowerHash = 1\nAlwaysOnTop=1\nAddMenu=0\n"
                   "CalcString=0\nMDHashType=0\nSHAHashType=0\n\n[Extra]\r\nAlwaysOnTop=0\nx"}),
    [](const testing::TestParamInfo<ConfigCase>& row) { return std::string(row.param.name); });

TEST(Config, ChangedSettingsReachTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Set.ini"));
    // Filled by position, in the order the keys are written below. Apart from lowerHash, each
    // value differs from its default, so a save that wrote defaults would show.
    CheckerSettings = {false, true, true, false, 2, 3};
    ASSERT_TRUE(SaveConfigTo(path));
    EXPECT_EQ(Shown(FileBytes(path)),
              Shown("[Set]\nAlwaysOnTop=0\nAddMenu=1\nCalcString=1\nLowerHash=0\nMDHashType=2\nSHAHashType=3\n"));
    // Back to defaults first, so the values checked below can only come from the file.
    CheckerSettings = CheckerSettingsData{};
    LoadConfigFrom(path);
    EXPECT_FALSE(CheckerSettings.alwaysOnTop);
    EXPECT_TRUE(CheckerSettings.menuEntry);
    EXPECT_EQ(CheckerSettings.shaAlgorithm, 3);
}

TEST(Config, UnchangedFileIsNotRewritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Set.ini"));
    PutFile(path, kDefaults);
    struct stat before, after;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    LoadConfigFrom(path);
    ASSERT_TRUE(SaveConfigTo(path));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // Replacing a file by renaming a new one over it would change the inode number; an equal
    // number shows the old file is still in place.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// CI runs as root, so no permission bits: the write is made impossible by what lies
// in the file's or its folder's place.
TEST(Config, FailedSaveChangesNothing) {
    QTemporaryDir dir;
    // A regular file standing where two of the paths below need a folder: nothing can be created
    // under plain/.
    PutFile(dir.filePath(QStringLiteral("plain")), "keep");
    // A folder in the settings file's own place; its entry lets the end of the test see that it
    // was left alone.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Set.ini/inner")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.ini"))).constData(), 0600), 0);
    const QStringList before = Entries(dir.path());
    // Flags on and indexes at 1, so a failed save that reset the record to defaults would be
    // noticed.
    CheckerSettings = {true, true, true, true, 1, 1};

    EXPECT_FALSE(SaveConfigTo(dir.filePath(QStringLiteral("plain/Set.ini"))));
    EXPECT_FALSE(SaveConfigTo(dir.filePath(QStringLiteral("plain/sub/Set.ini"))));
    EXPECT_FALSE(SaveConfigTo(dir.filePath(QStringLiteral("Set.ini"))));
    EXPECT_FALSE(SaveConfigTo(dir.filePath(QStringLiteral("fifo.ini"))));
    EXPECT_FALSE(SaveConfigTo(QString()));

    EXPECT_EQ(Entries(dir.path()), before);
    EXPECT_EQ(FileBytes(dir.filePath(QStringLiteral("plain"))), QByteArray("keep"));
    EXPECT_EQ(Entries(dir.filePath(QStringLiteral("Set.ini"))), QStringList{QStringLiteral("inner")});
    // And the record in memory is as it was.
    EXPECT_TRUE(CheckerSettings.lowerHash);
    EXPECT_EQ(CheckerSettings.mdAlgorithm, 1);
}

// Points the per-user folder at a scratch one, so ConfigPath, LoadConfig and SaveConfig run
// without touching the real user's settings.
class ConfigLocation : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // applicationDirPath() needs a living QCoreApplication, so these tests cannot run without
        // one.
        portable = QCoreApplication::applicationDirPath() + QStringLiteral("/Set.ini");
        // A file here takes precedence over the per-user one and would spoil the tests that expect
        // the latter.
        ASSERT_FALSE(QFileInfo::exists(portable)) << "stray " << portable.toStdString();
    }
    void TearDown() override {
        QFile::remove(portable);
        // A variable that was unset comes back empty, which the XDG rules treat the same way.
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QTemporaryDir config;
    QByteArray oldConfig;
    QString portable;
};

TEST_F(ConfigLocation, PerUserFileCreatedWithItsFolder) {
    const QString expected = config.path() + QStringLiteral("/Kestrune/Set.ini");
    EXPECT_EQ(ConfigPath().toStdString(), expected.toStdString());
    CheckerSettings = CheckerSettingsData{};
    LoadConfig();
    EXPECT_TRUE(CheckerSettings.alwaysOnTop);
    EXPECT_FALSE(QFileInfo::exists(expected)); // loading creates nothing
    SaveConfig();
    EXPECT_EQ(Shown(FileBytes(expected)), Shown(kDefaults));
}

TEST_F(ConfigLocation, FileBesideProgramWins) {
    // Holds only one key, so the later save has to add SHAHashType to this file rather than start
    // one in the per-user folder.
    PutFile(portable, "[Set]\nMDHashType=2\n");
    EXPECT_EQ(ConfigPath().toStdString(), portable.toStdString());
    CheckerSettings = CheckerSettingsData{};
    LoadConfig();
    EXPECT_EQ(CheckerSettings.mdAlgorithm, 2);
    CheckerSettings.shaAlgorithm = 1;
    SaveConfig();
    EXPECT_TRUE(FileBytes(portable).contains("SHAHashType=1\n"));
    EXPECT_FALSE(QFileInfo::exists(config.path() + QStringLiteral("/Kestrune")));
}

TEST_F(ConfigLocation, FolderBesideProgramIsNoSettingsFile) {
    ASSERT_TRUE(QDir().mkdir(portable));
    // Ask first, remove the folder, then compare: TearDown removes only a file, and a folder left
    // here would make the next SetUp fail.
    const QString found = ConfigPath();
    QDir().rmdir(portable);
    EXPECT_EQ(found.toStdString(), (config.path() + QStringLiteral("/Kestrune/Set.ini")).toStdString());
}

} // namespace
