// The one-pass reader must give, digest for digest and strip call for strip call, what
// the three file routines give when run one after the other.
#include "crc32.h"
#include "filesys.h"
#include "hash.h"
#include "onepass.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(" | ").toStdString(); }
QT_END_NAMESPACE

namespace {

class Recorder : public ProgressSink {
public:
    QStringList calls;
    void SetProgressCaption(const QString& c) override { calls << "caption:" + c; }
    void StartProgress(const QString& c) override { calls << "start:" + c; }
    void ClearProgress() override { calls << "clear"; }
    void DrawProgress(double f) override { calls << QString("draw:%1").arg(f, 0, 'g', 12); }
    void FillProgress() override { calls << "fill"; }
    void YieldToEvents() override { calls << "yield"; }
};

struct Seen {
    QString md, sha, crc;
    QStringList calls;
};

Seen Sequential(const QByteArray& path, int mdType, int shaType, bool lower) {
    Recorder rec;
    FileHashContext ctx;
    ctx.progress = &rec;
    ctx.lowerHash = lower;
    ctx.mdLabel = AlgorithmName(AlgorithmFor(true, mdType));
    cls_CRC32 crc;
    Seen s;
    s.md = mod_Hash::HashFile(path, true, mdType, ctx);
    s.sha = mod_Hash::HashFile(path, false, shaType, ctx);
    s.crc = crc.GetCRC32Hash_File(path, ctx);
    s.calls = rec.calls;
    return s;
}

Seen OnePass(onepass::Request req) {
    Recorder rec;
    onepass::StageReplay replay(&rec, req.want, AlgorithmName(req.md));
    onepass::Hasher hasher(std::move(req));
    hasher.start();
    // Step as a window's timer would, at arbitrary moments, then once more at the end.
    while (!hasher.finished()) {
        replay.step(hasher);
        usleep(200);
    }
    EXPECT_TRUE(replay.step(hasher));
    Seen s{hasher.outcome(onepass::MD).text, hasher.outcome(onepass::SHA).text, hasher.outcome(onepass::CRC).text,
           rec.calls};
    return s;
}

onepass::Request Req(const QByteArray& path, int mdType, int shaType, bool lower) {
    onepass::Request r;
    r.path = path;
    r.md = AlgorithmFor(true, mdType);
    r.sha = AlgorithmFor(false, shaType);
    r.lowerHash = lower;
    return r;
}

void WritePattern(const QString& path, qint64 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i) block[i] = char((i * 131 + 7) ^ (i >> 9));
    for (qint64 left = size; left > 0;) {
        const qint64 n = std::min<qint64>(left, block.size());
        ASSERT_EQ(f.write(block.constData(), n), n);
        left -= n;
    }
}

struct SizeCase {
    qint64 size;
    int md, sha;
};

class OnePassSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OnePassSizes, MatchesTheRoutinesOneAfterTheOther) {
    QTemporaryDir dir;
    const QString file = dir.filePath("data.bin");
    WritePattern(file, GetParam().size);
    const QByteArray path = NativePath(file);
    for (bool lower : {false, true}) {
        const Seen want = Sequential(path, GetParam().md, GetParam().sha, lower);
        const Seen got = OnePass(Req(path, GetParam().md, GetParam().sha, lower));
        EXPECT_EQ(got.md, want.md);
        EXPECT_EQ(got.sha, want.sha);
        EXPECT_EQ(got.crc, want.crc);
        EXPECT_EQ(got.calls, want.calls);
    }
}

constexpr qint64 KiB = 1024, MiB = 1024 * 1024;
INSTANTIATE_TEST_SUITE_P(Sizes, OnePassSizes,
                         ::testing::Values(SizeCase{0, 0, 0}, SizeCase{1, 1, 1}, SizeCase{32 * KiB - 1, 2, 2},
                                           SizeCase{32 * KiB, 0, 3}, SizeCase{32 * KiB + 1, 1, 2},
                                           SizeCase{MiB - 1, 0, 0}, SizeCase{MiB + 1, 0, 1},
                                           SizeCase{8 * MiB + 3, 1, 3}, SizeCase{16 * MiB, 0, 0},
                                           SizeCase{16 * MiB + 1, 0, 2}, SizeCase{32 * MiB, 0, 0},
                                           SizeCase{32 * MiB + 1, 1, 1}, SizeCase{64 * MiB + 5, 0, 3}));

TEST(OnePassFailures, SameTextsAndStripsAsTheRoutines) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(NativePath(fifo).constData(), 0600), 0);
    const QString empty = dir.filePath("empty");
    WritePattern(empty, 0);
    const QStringList paths{dir.filePath("missing"), dir.path(), fifo, empty, "/dev/null"};
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        const Seen want = Sequential(NativePath(p), 0, 0, false);
        const Seen got = OnePass(Req(NativePath(p), 0, 0, false));
        EXPECT_EQ(got.md, want.md);
        EXPECT_EQ(got.sha, want.sha);
        EXPECT_EQ(got.crc, want.crc);
        EXPECT_EQ(got.calls, want.calls);
    }
}

TEST(OnePassFailures, TruncatedWhileReadFailsEveryDigest) {
    QTemporaryDir dir;
    const QString file = dir.filePath("shrinks.bin");
    WritePattern(file, 40 * MiB);
    onepass::Request req = Req(NativePath(file), 0, 0, false);
    req.afterLength = [&] { ASSERT_TRUE(QFile::resize(file, 5 * MiB)); };
    const Seen got = OnePass(req);
    EXPECT_EQ(got.md, "None");
    EXPECT_EQ(got.sha, "None");
    EXPECT_EQ(got.crc, "None");
    // Each stage ends cleared, as a read failure does in the routines.
    EXPECT_EQ(got.calls, (QStringList{"start:计算MD5", "clear", "start:计算SHA", "clear", "start:计算CRC32", "clear"}));
}

class NoSha : public DigestProvider {
public:
    std::unique_ptr<DigestState> create(Algorithm a) const override {
        return a == Algorithm::SHA256 ? nullptr : DefaultDigestProvider().create(a);
    }
};

TEST(OnePassFailures, MissingAlgorithmFailsOnlyItsDigest) {
    QTemporaryDir dir;
    const QString file = dir.filePath("f.bin");
    WritePattern(file, 20 * MiB);
    NoSha provider;
    onepass::Request req = Req(NativePath(file), 0, 1, false);
    req.provider = &provider;
    const Seen got = OnePass(req);
    const Seen plain = Sequential(NativePath(file), 0, 1, false);
    EXPECT_EQ(got.md, plain.md);
    EXPECT_EQ(got.sha, "None");
    EXPECT_EQ(got.crc, plain.crc);
    EXPECT_EQ(got.calls.mid(0, 5), (QStringList{"start:计算MD5", "draw:0.8", "yield", "fill", "start:计算SHA"}));
    EXPECT_EQ(got.calls.at(5), "fill"); // no bar: the provider failed before any byte
}

TEST(OnePassSingle, OneWantedDigestPlaysOnlyItsStage) {
    QTemporaryDir dir;
    const QString file = dir.filePath("f.bin");
    WritePattern(file, 17 * MiB);
    onepass::Request req = Req(NativePath(file), 1, 3, true);
    req.want = {false, true, false};
    const Seen got = OnePass(req);
    Recorder rec;
    FileHashContext ctx;
    ctx.progress = &rec;
    ctx.lowerHash = true;
    EXPECT_EQ(got.sha, mod_Hash::HashFile(NativePath(file), false, 3, ctx));
    EXPECT_EQ(got.calls, rec.calls);
    EXPECT_TRUE(got.md.isEmpty());
}

TEST(OnePassSingle, CancelEndsEveryDigestAsFailure) {
    QTemporaryDir dir;
    const QString file = dir.filePath("f.bin");
    WritePattern(file, 64 * MiB);
    onepass::Hasher hasher(Req(NativePath(file), 2, 3, false)); // MD2 is slow: still running when cancelled
    hasher.start();
    hasher.cancel();
    hasher.wait();
    EXPECT_TRUE(hasher.finished());
    EXPECT_EQ(hasher.outcome(onepass::MD).text, "None");
}

TEST(OnePassSparse, AboveFourGiBMatchesTheRoutines) {
    QTemporaryDir dir;
    const QString file = dir.filePath("sparse.bin");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write("head", 4) == 4);
        ASSERT_TRUE(f.seek((qint64(1) << 32) + 7));
        ASSERT_TRUE(f.write("tail", 4) == 4);
    }
    const QByteArray path = NativePath(file);
    const Seen want = Sequential(path, 0, 0, false);
    const Seen got = OnePass(Req(path, 0, 0, false));
    EXPECT_EQ(got.md, want.md);
    EXPECT_EQ(got.sha, want.sha);
    EXPECT_EQ(got.crc, want.crc);
    EXPECT_EQ(got.calls, want.calls);
}

} // namespace
