// SPDX-License-Identifier: GPL-3.0-or-later
// The one routine that replaces a file: modes, failures, and what a killed save leaves.
#include "atomic_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

void PutFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every entry, hidden ones too, so temporaries show.
std::vector<std::string> Entries(const QString& folder) {
    std::vector<std::string> out;
    for (const QString& name : QDir(folder).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        out.push_back(name.toStdString());
    return out;
}

const std::vector<std::string> kOnlySetIni{"Set.ini"};

int ModeOf(const QString& path) {
    struct stat st;
    return ::stat(Native(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Each test runs once with the unnamed temporary and once with the named one that file
// systems without O_TMPFILE get.
class AtomicFile : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetUnnamedTemporariesAllowed(GetParam());
    }
    void TearDown() override { SetUnnamedTemporariesAllowed(true); }
    QString at(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(Paths, AtomicFile, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& row) {
                             return row.param ? "Unnamed" : "Named";
                         });

struct ModeCase {
    const char* name;
    std::optional<int> existing; // mode of the file already there; nullopt: none
    std::optional<mode_t> asked;
    int expected;
};

const ModeCase kModeCases[] = {
    {"ExistingModeKept", 0640, std::nullopt, 0640},
    {"ExistingExecutableKept", 0750, std::nullopt, 0750},
    {"AskedModeWinsOverExisting", 0600, 0755, 0755},
    {"AskedModeIgnoresUmask", std::nullopt, 0755, 0755},
    {"NewFileFollowsUmask", std::nullopt, std::nullopt, 0640},
};

TEST_P(AtomicFile, ReplaceGivesContentAndMode) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.name);
        const QString path = at(QStringLiteral("Set.ini"));
        QFile::remove(path);
        if (c.existing) {
            PutFile(path, "old\r\n");
            ASSERT_EQ(::chmod(Native(path).constData(), mode_t(*c.existing)), 0);
        }
        const mode_t oldMask = ::umask(027);
        const bool ok = WriteFileAtomically(path, "new\r\ncontent", c.asked);
        ::umask(oldMask);
        ASSERT_TRUE(ok);
        EXPECT_EQ(FileBytes(path), QByteArray("new\r\ncontent"));
        EXPECT_EQ(ModeOf(path), c.expected);
        EXPECT_EQ(Entries(dir.path()), kOnlySetIni);
    }
}

// Root may write anywhere, so every case fails by what lies in the file's place.
TEST_P(AtomicFile, FailureChangesNothing) {
    PutFile(at(QStringLiteral("plain")), "keep");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.ini/inner")));
    ASSERT_EQ(::mkfifo(Native(at(QStringLiteral("fifo.ini"))).constData(), 0600), 0);
    const std::vector<std::string> before = Entries(dir.path());
    const QString targets[] = {
        at(QStringLiteral("missing/Set.ini")),   // folder does not exist
        at(QStringLiteral("folder.ini")),        // a folder in the file's place
        at(QStringLiteral("plain/Set.ini")),     // parent is a file
        at(QStringLiteral("fifo.ini")),          // not a regular file (and must not hang)
        at(QStringLiteral("folder.ini/inner/")), // names a folder
        QString(),
        at(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"),
    };
    for (const QString& target : targets) {
        EXPECT_FALSE(WriteFileAtomically(target, "x")) << target.toStdString();
        EXPECT_FALSE(WriteFileAtomically(target, "x", 0644)) << target.toStdString();
    }
    EXPECT_EQ(Entries(dir.path()), before);
    EXPECT_EQ(Entries(at(QStringLiteral("folder.ini"))), std::vector<std::string>{"inner"});
    EXPECT_EQ(FileBytes(at(QStringLiteral("plain"))), QByteArray("keep"));
}

// A write that stops short (here at the file size limit) keeps the old file and leaves
// no temporary.
TEST_P(AtomicFile, FailedWriteKeepsOldFile) {
    const QString path = at(QStringLiteral("Set.ini"));
    PutFile(path, "old");
    const QByteArray big(256 << 10, 'x');
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 100 << 10; // the first write() stops short at this size, the next one fails
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = WriteFileAtomically(path, big);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(FileBytes(path), QByteArray("old"));
    EXPECT_EQ(Entries(dir.path()), kOnlySetIni);
}

// A process killed while saving leaves the old file or the new one, never a part, and
// whatever temporary it left is gone after the next save.
TEST_P(AtomicFile, KilledSavesLeaveNothingBehind) {
    const QString path = at(QStringLiteral("Set.ini"));
    // Big enough that a save spends a while writing and flushing, where kills land.
    const QByteArray a = QByteArray(256 << 10, 'a') + "\nend A\n";
    const QByteArray b = QByteArray(300 << 10, 'b') + "\nend B\n";
    ASSERT_TRUE(WriteFileAtomically(path, a));
    std::mt19937 random(std::random_device{}());
    int sawTemporary = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i)
                WriteFileAtomically(path, i % 2 ? b : a);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100 + random() % 8000));
        const QByteArray during = FileBytes(path);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const QByteArray after = FileBytes(path);
        ASSERT_TRUE(during == a || during == b) << "round " << round << ": " << during.size() << " bytes";
        ASSERT_TRUE(after == a || after == b) << "round " << round << ": " << after.size() << " bytes";
        sawTemporary += Entries(dir.path()).size() > 1;
    }
    const std::size_t left = Entries(dir.path()).size() - 1;
    RecordProperty("kills_leaving_a_temporary", sawTemporary);
    const bool saved = WriteFileAtomically(path, b);
    EXPECT_EQ(Entries(dir.path()), kOnlySetIni) << "a temporary was there after " << sawTemporary
                                                << " of 40 kills; " << left << " before the last save";
    ASSERT_TRUE(saved);
    EXPECT_EQ(FileBytes(path), b);
}

// Two processes saving the same file at once: the clean-up of one never takes the other's
// temporary away.
TEST_P(AtomicFile, ConcurrentSavesAllSucceed) {
    const QString path = at(QStringLiteral("Set.ini"));
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < 150; ++i)
                failed += !WriteFileAtomically(path, QByteArray::number(i) + '\n');
            ::_exit(failed > 100 ? 100 : failed);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed saves";
    }
    EXPECT_EQ(FileBytes(path), QByteArray("149\n"));
    EXPECT_EQ(Entries(dir.path()), kOnlySetIni);
}

struct StaleCase {
    const char* name;
    const char* entry;
    enum { File, Folder, LockedFile } kind;
    bool removed;
};

const StaleCase kStaleCases[] = {
    {"Temporary", ".Set.ini.k3x9q.tmp", StaleCase::File, true},
    {"LongestRandomPart", ".Set.ini.3w5e11264sgsf.tmp", StaleCase::File, true},
    {"InUseByLiveSave", ".Set.ini.k3x9r.tmp", StaleCase::LockedFile, false},
    {"FolderOfThatName", ".Set.ini.k3x9s.tmp", StaleCase::Folder, false},
    {"OtherFilesTemporary", ".Other.ini.k3x9q.tmp", StaleCase::File, false},
    {"NotOurPattern", ".Set.ini.K3X9Q.tmp", StaleCase::File, false},
    {"Backup", ".Set.ini.bak", StaleCase::File, false},
    {"NoRandomPart", ".Set.ini..tmp", StaleCase::File, false},
};

TEST_P(AtomicFile, NextSaveRemovesStaleTemporary) {
    const QString path = at(QStringLiteral("Set.ini"));
    for (const StaleCase& c : kStaleCases) {
        SCOPED_TRACE(c.name);
        const QString entry = at(QString::fromLatin1(c.entry));
        int lock = -1;
        if (c.kind == StaleCase::Folder) {
            ASSERT_TRUE(QDir().mkdir(entry));
        } else {
            PutFile(entry, "half a save");
            if (c.kind == StaleCase::LockedFile) {
                lock = ::open(Native(entry).constData(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(lock, 0);
                ASSERT_EQ(::flock(lock, LOCK_EX), 0);
            }
        }
        EXPECT_TRUE(WriteFileAtomically(path, c.name));
        if (lock >= 0) ::close(lock);
        EXPECT_EQ(QFileInfo::exists(entry), !c.removed);
        EXPECT_EQ(FileBytes(path), QByteArray(c.name));
        if (c.kind == StaleCase::Folder)
            QDir().rmdir(entry);
        else
            QFile::remove(entry);
    }
}

} // namespace
