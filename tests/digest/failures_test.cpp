#include "crc32.h"
#include "filesys.h"
#include "getmd5.h"
#include "hash.h"
#include "support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using dt::kMiB;

enum class Target { Missing, Fifo, Folder, DevNull, Unopenable, UnopenableEmpty };

// Builds each kind of path that a routine has to refuse.
class Targets {
public:
    Targets() {
        // Traversable, so that an unprivileged child can still stat what lies inside.
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    }
    QByteArray make(Target t) {
        const QByteArray base = QFile::encodeName(dir_.path());
        switch (t) {
        case Target::Missing: return base + "/no-such-file";
        case Target::Fifo: {
            const QByteArray p = base + "/fifo";
            EXPECT_EQ(::mkfifo(p.constData(), 0644), 0);
            return p;
        }
        case Target::Folder: return base;
        case Target::DevNull: return "/dev/null";
        case Target::Unopenable:
        case Target::UnopenableEmpty: {
            const QByteArray p = base + (t == Target::Unopenable ? "/locked" : "/locked-empty");
            EXPECT_TRUE(dt::WriteBytes(QFile::decodeName(p), t == Target::Unopenable ? "secret" : ""));
            EXPECT_EQ(::chmod(p.constData(), 0), 0);
            return p;
        }
        }
        return {};
    }

private:
    QTemporaryDir dir_;
};

struct FailCase {
    const char* name;
    Target target;
    const char* result;
    const char* steps; // recorded strip operations; empty for GetFileMD5
};

// The routine's result and its strip, "|" between, computed where the permission bits bind.
using Routine = std::string (*)(const QByteArray& path);

std::string RunCase(Target target, Routine routine) {
    Targets targets;
    const QByteArray path = targets.make(target);
    return dt::RunUnprivileged([&] { return routine(path); });
}

std::string ViaHashFile(const QByteArray& path) {
    dt::RecordingSink sink;
    FileHashContext ctx;
    ctx.progress = &sink;
    const QString r = mod_Hash::HashFile(path, true, 0, ctx);
    return r.toStdString() + "|" + sink.text();
}

std::string ViaCrc(const QByteArray& path) {
    dt::RecordingSink sink;
    FileHashContext ctx;
    ctx.progress = &sink;
    cls_CRC32 crc;
    const QString r = crc.GetCRC32Hash_File(path, ctx);
    return r.toStdString() + "|" + sink.text();
}

std::string ViaGetFileMD5(const QByteArray& path) {
    const QString r = mod_GetMD5::GetFileMD5(path);
    return (r.isNull() ? std::string("<null>") : r.toStdString()) + "|";
}

std::string Expected(const FailCase& c) { return std::string(c.result) + "|" + c.steps; }
std::string Name(const ::testing::TestParamInfo<FailCase>& info) { return info.param.name; }

// HashFile opens before it takes the length: a refused open fills the strip, a length
// that cannot be had once open clears it.
class HashFileFailures : public ::testing::TestWithParam<FailCase> {};
TEST_P(HashFileFailures, ResultAndStrip) { EXPECT_EQ(RunCase(GetParam().target, ViaHashFile), Expected(GetParam())); }
INSTANTIATE_TEST_SUITE_P(
    Paths, HashFileFailures,
    ::testing::Values(FailCase{"Missing", Target::Missing, "None", "start:计算MD5 fill"},
                      FailCase{"Fifo", Target::Fifo, "None", "start:计算MD5 clear"},
                      FailCase{"Folder", Target::Folder, "None", "start:计算MD5 clear"},
                      FailCase{"CharDevice", Target::DevNull, "None", "start:计算MD5 clear"},
                      FailCase{"Unopenable", Target::Unopenable, "None", "start:计算MD5 fill"},
                      FailCase{"UnopenableEmpty", Target::UnopenableEmpty, "None", "start:计算MD5 fill"}),
    Name);

// The CRC takes the length first: anything without one clears; a refused open fills.
class CrcFileFailures : public ::testing::TestWithParam<FailCase> {};
TEST_P(CrcFileFailures, ResultAndStrip) { EXPECT_EQ(RunCase(GetParam().target, ViaCrc), Expected(GetParam())); }
INSTANTIATE_TEST_SUITE_P(
    Paths, CrcFileFailures,
    ::testing::Values(FailCase{"Missing", Target::Missing, "None", "start:计算CRC32 clear"},
                      FailCase{"Fifo", Target::Fifo, "None", "start:计算CRC32 clear"},
                      FailCase{"Folder", Target::Folder, "None", "start:计算CRC32 clear"},
                      FailCase{"CharDevice", Target::DevNull, "None", "start:计算CRC32 clear"},
                      FailCase{"Unopenable", Target::Unopenable, "None", "start:计算CRC32 fill"},
                      // Length 0 is answered before any open.
                      FailCase{"UnopenableEmpty", Target::UnopenableEmpty, "00000000", "start:计算CRC32 fill"}),
    Name);

class GetFileMD5Failures : public ::testing::TestWithParam<FailCase> {};
TEST_P(GetFileMD5Failures, Result) { EXPECT_EQ(RunCase(GetParam().target, ViaGetFileMD5), Expected(GetParam())); }
INSTANTIATE_TEST_SUITE_P(
    Paths, GetFileMD5Failures,
    ::testing::Values(FailCase{"Missing", Target::Missing, "<null>", ""},
                      FailCase{"Fifo", Target::Fifo, "<null>", ""},
                      FailCase{"Folder", Target::Folder, "<null>", ""},
                      FailCase{"CharDevice", Target::DevNull, "<null>", ""},
                      FailCase{"Unopenable", Target::Unopenable, "<null>", ""},
                      // An empty file is never opened.
                      FailCase{"UnopenableEmpty", Target::UnopenableEmpty, "D41D8CD98F00B204E9800998ECF8427E", ""}),
    Name);

// A file that shrinks under the reader: the routine has to notice the early end.
struct ShrinkCase {
    const char* name;
    qint64 newSize;
    const char* hashFileSteps;
};

class ShrinkWhileReading : public ::testing::TestWithParam<ShrinkCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("shrinking");
        ASSERT_TRUE(dt::WriteBytes(path_, dt::PatternBytes(48 * kMiB)));
        sink_.onYield = [this](int n) {
            if (n == 1) {
                ASSERT_EQ(::truncate(QFile::encodeName(path_).constData(), GetParam().newSize), 0);
            }
        };
        ctx_.progress = &sink_;
    }
    QTemporaryDir dir_;
    QString path_;
    dt::RecordingSink sink_;
    FileHashContext ctx_;
};

TEST_P(ShrinkWhileReading, HashFileFailsAndClears) {
    EXPECT_EQ(mod_Hash::HashFile(path_, true, 0, ctx_).toStdString(), "None");
    EXPECT_EQ(sink_.text(), std::string("start:计算MD5 ") + GetParam().hashFileSteps);
}

TEST_P(ShrinkWhileReading, CrcFailsAndClears) {
    cls_CRC32 crc;
    EXPECT_EQ(crc.GetCRC32Hash_File(path_, ctx_).toStdString(), "None");
    EXPECT_EQ(sink_.text(), "start:计算CRC32 draw:0.5 yield clear");
}

// Cut to nothing, and cut to a size between what was read and what was expected.
INSTANTIATE_TEST_SUITE_P(Sizes, ShrinkWhileReading,
                         ::testing::Values(ShrinkCase{"ToZero", 0, "draw:0.333333 yield clear"},
                                           // HashFile still reaches its 32 MiB mark before the end.
                                           ShrinkCase{"ToFortyMiB", 40 * kMiB,
                                                      "draw:0.333333 yield draw:0.666667 yield clear"}),
                         [](const auto& info) { return std::string(info.param.name); });

// GetFileMD5 draws nothing, so nothing can cut the file mid-read from inside the call.
// Its read path is the shared one: check that directly, and through a sysfs file whose
// reported size (a page) is more than it delivers.
TEST(ShortRead, ReadInChunksRefusesFileCutAfterOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cut");
    const qint64 length = 3 * qint64(kReadChunk) + 5;
    ASSERT_TRUE(dt::WriteBytes(path, dt::PatternBytes(length)));
    ReadOnlyFile file;
    ASSERT_TRUE(file.open(QFile::encodeName(path)));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), qint64(kReadChunk) + 1), 0);
    qint64 consumed = 0;
    EXPECT_FALSE(ReadInChunks(file, length, [&](const char*, std::size_t len, qint64) {
        consumed += qint64(len);
        return true;
    }));
    EXPECT_LE(consumed, qint64(kReadChunk) + 1) << "nothing past the new end reaches the consumer";
}

TEST(ShortRead, ReadExactAtEndOfFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("three");
    ASSERT_TRUE(dt::WriteBytes(path, "abc"));
    ReadOnlyFile file;
    ASSERT_TRUE(file.open(QFile::encodeName(path)));
    char buf[4];
    EXPECT_FALSE(file.readExact(buf, 4));
    ReadOnlyFile closed;
    EXPECT_FALSE(closed.readExact(buf, 1));
}

// What was opened decides: a FIFO that stands where a regular file was named is never
// read (a read would wait for a writer forever).
TEST(ShortRead, OpenedFifoIsNeverRead) {
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    ReadOnlyFile file;
    ASSERT_TRUE(file.open(fifo)); // never blocks
    // A writer that holds the FIFO open and writes nothing: a read would block.
    const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    char buf[1];
    EXPECT_FALSE(file.readExact(buf, 1));
    ::close(writer);
}

TEST(ShortRead, GetFileMD5OfFileShorterThanItsSize) {
    const QByteArray sysfs = "/sys/kernel/mm/transparent_hugepage/enabled";
    const qint64 size = SafeFileLength(sysfs);
    QFile f(QString::fromLatin1(sysfs));
    if (size <= 0 || !f.open(QIODevice::ReadOnly) || f.readAll().size() >= size)
        GTEST_SKIP() << "no sysfs file that reports more than it holds";
    EXPECT_TRUE(mod_GetMD5::GetFileMD5(sysfs).isEmpty());
    EXPECT_EQ(mod_Hash::HashFile(sysfs, true, 0, FileHashContext{}).toStdString(), "None");
}

// Provider stand-ins for the "provider unavailable" and "provider step fails" paths.
enum class Breaks { Create, Update, Finish, OnlyShaTwo };

class BrokenProvider final : public DigestProvider {
public:
    explicit BrokenProvider(Breaks how) : how_(how) {}
    std::unique_ptr<DigestState> create(Algorithm a) const override {
        if (how_ == Breaks::Create) return nullptr;
        if (how_ == Breaks::OnlyShaTwo)
            return (a == Algorithm::SHA256 || a == Algorithm::SHA384 || a == Algorithm::SHA512)
                       ? nullptr
                       : DefaultDigestProvider().create(a);
        return std::make_unique<State>(how_);
    }

private:
    struct State final : DigestState {
        explicit State(Breaks how) : how(how) {}
        bool update(const void*, std::size_t) override { return how != Breaks::Update; }
        bool finish(QByteArray& digest) override {
            if (how == Breaks::Finish) return false;
            digest = QByteArray(16, '\x11');
            return true;
        }
        Breaks how;
    };
    Breaks how_;
};

struct ProviderCase {
    const char* name;
    Breaks how;
    qint64 fileSize;
};

class ProviderFailures : public ::testing::TestWithParam<ProviderCase> {};

TEST_P(ProviderFailures, EmptyTextForStringsNoneAndFilledForFiles) {
    const ProviderCase& c = GetParam();
    const BrokenProvider provider(c.how);
    const QString text = mod_Hash::HashString(QStringLiteral("abc"), true, 0, false, &provider);
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    ASSERT_TRUE(dt::WriteBytes(path, dt::PatternBytes(c.fileSize)));
    dt::RecordingSink sink;
    FileHashContext ctx;
    ctx.progress = &sink;
    ctx.provider = &provider;
    EXPECT_EQ(mod_Hash::HashFile(path, true, 0, ctx).toStdString(), "None");
    EXPECT_EQ(sink.text(), "start:计算MD5 fill");
}

INSTANTIATE_TEST_SUITE_P(Steps, ProviderFailures,
                         ::testing::Values(ProviderCase{"Unavailable", Breaks::Create, 100},
                                           ProviderCase{"UpdateFails", Breaks::Update, 70000},
                                           ProviderCase{"FinishFails", Breaks::Finish, 100},
                                           ProviderCase{"FinishFailsEmptyFile", Breaks::Finish, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProviderFailures, UnavailableProviderAndMissingFileStillFills) {
    const BrokenProvider provider(Breaks::Create);
    dt::RecordingSink sink;
    FileHashContext ctx;
    ctx.progress = &sink;
    ctx.provider = &provider;
    EXPECT_EQ(mod_Hash::HashFile(QStringLiteral("/nonexistent/x"), false, 0, ctx).toStdString(), "None");
    EXPECT_EQ(sink.text(), "start:计算SHA fill");
}

TEST(ProviderFailures, EmptyTextNeedsNoProvider) {
    const BrokenProvider provider(Breaks::Create);
    for (bool md : {true, false})
        for (int type = 0; type < 4; ++type) {
            const Algorithm a = AlgorithmFor(md, type);
            EXPECT_EQ(mod_Hash::HashString(QString(), md, type, false, &provider), EmptyTextDigest(a));
            EXPECT_EQ(mod_Hash::HashString(QString(), md, type, true, &provider), EmptyTextDigest(a));
        }
}

TEST(ProviderFailures, MissingShaTwoLeavesOthersWorking) {
    const BrokenProvider provider(Breaks::OnlyShaTwo);
    EXPECT_EQ(mod_Hash::HashString(QStringLiteral("abc"), true, 0, false, &provider).toStdString(),
              "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(mod_Hash::HashString(QStringLiteral("abc"), false, 0, false, &provider).toStdString(),
              "A9993E364706816ABA3E25717850C26C9CD0D89D");
    for (int type = 1; type <= 3; ++type)
        EXPECT_TRUE(mod_Hash::HashString(QStringLiteral("abc"), false, type, false, &provider).isEmpty());
}

} // namespace
