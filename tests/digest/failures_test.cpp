// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_reader.h"
#include "filesys.h"
#include "getmd5.h"
#include "hash.h"
#include "onepass.h"
#include "support.h"
#include "test_files.h"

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
            EXPECT_TRUE(testfiles::WriteFile(QFile::decodeName(p), t == Target::Unopenable ? "secret" : ""));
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
    const char* result; // the one-read path: MD|SHA|CRC; GetFileMD5: its text
    const char* steps;  // recorded strip operations; empty for GetFileMD5
};

// The routine's result and its strip, "|" between, computed where the permission bits bind.
using Routine = std::string (*)(const QByteArray& path);

std::string RunCase(Target target, Routine routine) {
    Targets targets;
    const QByteArray path = targets.make(target);
    return dt::RunUnprivileged([&] { return routine(path); });
}

std::string ViaOneRead(const QByteArray& path) {
    const dt::OnePassRun run = dt::RunOnePass(path, dt::Wanting(true, true, true));
    return run.md + "|" + run.sha + "|" + run.crc + "|" + run.strip;
}

std::string ViaGetFileMD5(const QByteArray& path) {
    const QString r = filemd5::GetFileMD5(path);
    return (r.isNull() ? std::string("<null>") : r.toStdString()) + "|";
}

std::string Expected(const FailCase& c) { return std::string(c.result) + "|" + c.steps; }
std::string Name(const ::testing::TestParamInfo<FailCase>& p) { return p.param.name; }

// A refused open fills the MD and SHA stages; an opened file without a length (not a
// regular file) clears them. The CRC stage goes by the name's length when the open is
// refused: none clears it, 0 gives the CRC of nothing.
class OneReadFailures : public ::testing::TestWithParam<FailCase> {};
TEST_P(OneReadFailures, ResultsAndStrip) { EXPECT_EQ(RunCase(GetParam().target, ViaOneRead), Expected(GetParam())); }
INSTANTIATE_TEST_SUITE_P(
    Paths, OneReadFailures,
    ::testing::Values(
        FailCase{"Missing", Target::Missing, "None|None|None", "start:计算MD5 fill start:计算SHA fill start:计算CRC32 clear"},
        FailCase{"Fifo", Target::Fifo, "None|None|None", "start:计算MD5 clear start:计算SHA clear start:计算CRC32 clear"},
        FailCase{"Folder", Target::Folder, "None|None|None", "start:计算MD5 clear start:计算SHA clear start:计算CRC32 clear"},
        FailCase{"CharDevice", Target::DevNull, "None|None|None",
                 "start:计算MD5 clear start:计算SHA clear start:计算CRC32 clear"},
        FailCase{"Unopenable", Target::Unopenable, "None|None|None",
                 "start:计算MD5 fill start:计算SHA fill start:计算CRC32 fill"},
        FailCase{"UnopenableEmpty", Target::UnopenableEmpty, "None|None|00000000",
                 "start:计算MD5 fill start:计算SHA fill start:计算CRC32 fill"}),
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
                      // A reported 0 says nothing of the content until the file is read.
                      FailCase{"UnopenableEmpty", Target::UnopenableEmpty, "<null>", ""}),
    Name);

// A file cut short between the open and the read: the read ends before the length taken
// at the open, and every digest fails with its stage cleared. (Cut below the first
// 16 MiB mark: past it, how far each stage drew before the end depends on how the
// digests raced.)
struct ShrinkCase {
    const char* name;
    qint64 newSize;
};

class ShrinkAfterOpen : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkAfterOpen, EveryDigestFailsAndClears) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("shrinking"));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(path), dt::PatternBytes(48 * kMiB)));
    const dt::OnePassRun run = dt::RunOnePass(path, dt::Wanting(true, true, true), {}, [&] {
        ASSERT_EQ(::truncate(path.constData(), GetParam().newSize), 0);
    });
    EXPECT_EQ(run.md + "|" + run.sha + "|" + run.crc, "None|None|None");
    EXPECT_EQ(run.strip, "start:计算MD5 clear start:计算SHA clear start:计算CRC32 clear");
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShrinkAfterOpen,
                         ::testing::Values(ShrinkCase{"ToZero", 0}, ShrinkCase{"ToOneByte", 1},
                                           ShrinkCase{"ToFiveMiBAndThree", 5 * kMiB + 3}),
                         [](const auto& p) { return std::string(p.param.name); });

// GetFileMD5 draws nothing, so nothing can cut the file mid-read from inside the call.
// Its read path is the shared one: check that directly, and through a sysfs file whose
// reported size (a page) is more than it delivers.
TEST(ShortRead, ReadInChunksRefusesFileCutAfterOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cut");
    const qint64 length = 3 * qint64(kReadChunk) + 5;
    ASSERT_TRUE(testfiles::WriteFile(path, dt::PatternBytes(length)));
    InputFile file;
    ASSERT_TRUE(file.open(QFile::encodeName(path)));
    ASSERT_EQ(file.size(), length);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), qint64(kReadChunk) + 1), 0);
    qint64 consumed = 0;
    EXPECT_EQ(ReadInChunks(file, [&](const char*, std::size_t len, qint64) {
                  consumed += qint64(len);
                  return true;
              }),
              -1);
    EXPECT_LE(consumed, qint64(kReadChunk) + 1) << "nothing past the new end reaches the consumer";
}

// A known size is read exactly: ending before it fails, bytes past it are not read. A
// file read to its end gives whatever it holds, in full chunks but the last.
struct ChunkCase {
    const char* name;
    qint64 reported;   // the size the open saw
    qint64 content;    // what the file holds when read
    ChunkReader::Length length;
    qint64 cap;
    const char* chunks; // what next() gave, one count per call until 0 or -1
};

class Chunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunks, AsTheSizeSays) {
    const ChunkCase& c = GetParam();
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("f"));
    const QByteArray bytes = dt::PatternBytes(std::max(c.reported, c.content));
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(path), bytes.left(c.reported)));
    InputFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.isRegular());
    ASSERT_EQ(file.size(), c.reported);
    ASSERT_TRUE(testfiles::WriteFile(QFile::decodeName(path), bytes.left(c.content))); // same file, new content
    ChunkReader reader(file, c.length);
    QByteArray buffer(c.cap, '\0'), got;
    std::string chunks;
    for (int calls = 0; calls < 20; ++calls) {
        const qint64 n = reader.next(buffer.data(), std::size_t(c.cap));
        if (!chunks.empty()) chunks += ' ';
        chunks += std::to_string(n);
        if (n <= 0) break;
        got += buffer.left(n);
    }
    EXPECT_EQ(chunks, c.chunks);
    if (chunks.ends_with(" 0") || chunks == "0") {
        EXPECT_EQ(got, bytes.left(reader.done()));
        EXPECT_TRUE(reader.atEnd());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, Chunks,
    ::testing::Values(ChunkCase{"Exact", 10, 10, ChunkReader::Length::Reported, 4, "4 4 2 0"},
                      ChunkCase{"GrownAfterTheOpen", 10, 25, ChunkReader::Length::Reported, 4, "4 4 2 0"},
                      ChunkCase{"CutAfterTheOpen", 10, 5, ChunkReader::Length::Reported, 4, "4 -1"},
                      ChunkCase{"ReportedZeroReadToItsEnd", 0, 9, ChunkReader::Length::Reported, 4, "4 4 1 0"},
                      ChunkCase{"ReportedZeroAndEmpty", 0, 0, ChunkReader::Length::Reported, 4, "0"},
                      ChunkCase{"ToEndPastTheSize", 10, 13, ChunkReader::Length::ToEnd, 4, "4 4 4 1 0"},
                      ChunkCase{"ToEndShorter", 10, 6, ChunkReader::Length::ToEnd, 4, "4 2 0"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ShortRead, NothingIsReadFromWhatIsNotOpenOrNotRegular) {
    char buf[4];
    InputFile closed;
    EXPECT_EQ(closed.readSome(buf, 1), -1);
    ChunkReader none(closed);
    EXPECT_EQ(none.next(buf, 4), -1);
    InputFile folder;
    ASSERT_TRUE(folder.open(QByteArray("/")));
    EXPECT_TRUE(folder.isFolder());
    EXPECT_FALSE(folder.isRegular());
    EXPECT_EQ(folder.size(), -1);
    EXPECT_EQ(folder.readSome(buf, 1), -1);
    InputFile missing;
    EXPECT_FALSE(missing.open(QByteArray("/no/such/file")));
    EXPECT_EQ(missing.error(), ENOENT);
}

// What was opened decides: a FIFO that stands where a regular file was named is never
// read (a read would wait for a writer forever).
TEST(ShortRead, OpenedFifoIsNeverRead) {
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    InputFile file;
    ASSERT_TRUE(file.open(fifo)); // never blocks
    EXPECT_FALSE(file.isRegular());
    // A writer that holds the FIFO open and writes nothing: a read would block.
    const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    char buf[1];
    EXPECT_EQ(file.readSome(buf, 1), -1);
    ChunkReader reader(file, ChunkReader::Length::ToEnd);
    EXPECT_EQ(reader.next(buf, 1), -1);
    ::close(writer);
}

TEST(ShortRead, GetFileMD5OfFileShorterThanItsSize) {
    const QByteArray sysfs = "/sys/kernel/mm/transparent_hugepage/enabled";
    const qint64 size = SafeFileLength(sysfs);
    QFile f(QString::fromLatin1(sysfs));
    if (size <= 0 || !f.open(QIODevice::ReadOnly) || f.readAll().size() >= size)
        GTEST_SKIP() << "no sysfs file that reports more than it holds";
    EXPECT_TRUE(filemd5::GetFileMD5(sysfs).isEmpty());
    const dt::OnePassRun run = dt::RunOnePass(sysfs, dt::Wanting(true, true, true));
    EXPECT_EQ(run.md + "|" + run.sha + "|" + run.crc, "None|None|None");
    EXPECT_EQ(run.strip, "start:计算MD5 clear start:计算SHA clear start:计算CRC32 clear");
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
        explicit State(Breaks way) : how(way) {}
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

// The string view shows the empty text; a file shows "None" with its stage filled, and
// the CRC, which needs no provider, is still computed.
TEST_P(ProviderFailures, EmptyTextForStringsNoneAndFilledForFiles) {
    const ProviderCase& c = GetParam();
    const BrokenProvider provider(c.how);
    const digests::TextDigest digest = digests::HashString(QStringLiteral("abc"), Algorithm::MD5, false, &provider);
    EXPECT_EQ(digest.failure, digests::TextFailure::Provider);
    const QString text = digests::ShownText(digest);
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    const QByteArray bytes = dt::PatternBytes(c.fileSize);
    ASSERT_TRUE(testfiles::WriteFile(path, bytes));
    onepass::Request request = dt::Wanting(true, true, true);
    request.provider = &provider;
    const dt::OnePassRun run = dt::RunOnePass(QFile::encodeName(path), request);
    EXPECT_EQ(run.md + "|" + run.sha, "None|None");
    EXPECT_EQ(run.crc, dt::ZlibCrcHex(bytes));
    EXPECT_EQ(run.strip, "start:计算MD5 fill start:计算SHA fill start:计算CRC32 fill");
}

INSTANTIATE_TEST_SUITE_P(Steps, ProviderFailures,
                         ::testing::Values(ProviderCase{"Unavailable", Breaks::Create, 100},
                                           ProviderCase{"UpdateFails", Breaks::Update, 70000},
                                           ProviderCase{"UpdateFailsPastAMark", Breaks::Update, 20 * kMiB},
                                           ProviderCase{"FinishFails", Breaks::Finish, 100},
                                           ProviderCase{"FinishFailsEmptyFile", Breaks::Finish, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ProviderFailures, UnavailableProviderAndMissingFile) {
    const BrokenProvider provider(Breaks::Create);
    onepass::Request request = dt::Wanting(false, true, true);
    request.provider = &provider;
    const dt::OnePassRun run = dt::RunOnePass("/nonexistent/x", request);
    EXPECT_EQ(run.sha + "|" + run.crc, "None|None");
    EXPECT_EQ(run.strip, "start:计算SHA fill start:计算CRC32 clear");
}

// Only the algorithm the provider lacks fails; the others of the same read go on.
TEST(ProviderFailures, MissingShaTwoFailsOnlyItsDigest) {
    const BrokenProvider provider(Breaks::OnlyShaTwo);
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    const QByteArray bytes = dt::PatternBytes(20 * kMiB);
    ASSERT_TRUE(testfiles::WriteFile(path, bytes));
    onepass::Request request = dt::Wanting(true, true, true, Algorithm::MD4, Algorithm::SHA256);
    request.provider = &provider;
    const dt::OnePassRun run = dt::RunOnePass(QFile::encodeName(path), request);
    EXPECT_EQ(run.md, dt::SslHex(Algorithm::MD4, bytes));
    EXPECT_EQ(run.sha, "None");
    EXPECT_EQ(run.crc, dt::ZlibCrcHex(bytes));
    // No bar for SHA: it failed before any byte.
    EXPECT_EQ(run.strip, "start:计算MD4 draw:0.8 fill start:计算SHA fill start:计算CRC32 fill");
}

// The string view's text for each outcome: only a provider failure leaves the box empty.
TEST(ShownText, DigestEmptyOrNone) {
    using digests::TextFailure;
    EXPECT_EQ(digests::ShownText({QStringLiteral("AB12"), std::nullopt}), QStringLiteral("AB12"));
    EXPECT_EQ(digests::ShownText({QString(), TextFailure::Provider}), QString());
    EXPECT_EQ(digests::ShownText({QString(), TextFailure::Other}), QStringLiteral("None"));
}

TEST(ProviderFailures, EmptyTextNeedsNoProvider) {
    const BrokenProvider provider(Breaks::Create);
    for (const AlgorithmRow& row : AlgorithmTable()) {
        SCOPED_TRACE(row.name);
        for (bool unicode : {false, true}) {
            const digests::TextDigest digest = digests::HashString(QString(), row.algorithm, unicode, &provider);
            EXPECT_FALSE(digest.failure);
            EXPECT_EQ(digest.hex.toStdString(), row.emptyDigest);
        }
    }
}

TEST(ProviderFailures, MissingShaTwoLeavesOtherTextsWorking) {
    const BrokenProvider provider(Breaks::OnlyShaTwo);
    const auto shown = [&](Algorithm a) {
        return digests::ShownText(digests::HashString(QStringLiteral("abc"), a, false, &provider)).toStdString();
    };
    EXPECT_EQ(shown(Algorithm::MD5), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(shown(Algorithm::SHA1), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    for (Algorithm a : {Algorithm::SHA256, Algorithm::SHA384, Algorithm::SHA512}) EXPECT_EQ(shown(a), "");
}

} // namespace
