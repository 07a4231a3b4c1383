// SPDX-License-Identifier: GPL-3.0-or-later
// What the file job reports for a file and how it drives the strip, checked against
// QCryptographicHash, zlib and a stat of the test's own; and what it says about a checksum
// list beside the file, checked against the same references and lists by coreutils.
#include "failing_starts.h"
#include "file_job.h"
#include "test_files.h"
#include "thread_budget.h"
#include "unsized_files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <spawn.h>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

// Runs FileJob through a Qt event loop on files made in a temporary folder and checks what it
// reports and which strip calls it makes. A typical test writes bytes, fills a request, lets
// RunJob wait for finished(), then compares digests, size, times and the recorded strip with
// references worked out here. Tests of checksum lists put the list beside the file in an emptied
// folder of their own; the cost tests compare medians of timed jobs. The tests share one temporary
// folder and, for failing thread starts, two global atomics that must be set before a job starts.
// Two tests spawn other programs, which inherit the environment declared here.
extern char** environ;

#if defined(__SANITIZE_THREAD__)
// GCC announces the race detector by this macro, Clang through __has_feature. The Clang question
// sits in an #if of its own, because a preprocessor without __has_feature could not parse the call
// even behind a defined() test.
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifndef UNDER_THREAD_SANITIZER
// Defined in every build, as 1 or 0, so the tests can ask with a plain #if.
#define UNDER_THREAD_SANITIZER 0
#endif

namespace {

class RecordingSink final : public ProgressSink {
public:
    void setCaption(const QString& caption) override { log << QStringLiteral("caption:") + caption; }
    void start(const QString& caption) override { log << QStringLiteral("start:") + caption; }
    void clear() override { log << QStringLiteral("clear"); }
    void draw(double fraction) override { log << QStringLiteral("draw:") + QString::number(fraction); }
    void fill() override { log << QStringLiteral("fill"); }
    QString text() const { return log.join(QLatin1Char(' ')); }
    QStringList log;
};

// A linear congruential generator on wrapping 32-bit arithmetic: the same length and seed give the
// same bytes on every run, so a failure can be repeated. The seed is multiplied first so that
// neighbouring seeds start far apart. A length of 0 gives an empty array.
QByteArray Pattern(qint64 n, int seed) {
    QByteArray out(n, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so the byte comes from
        // bits 23 to 30: the shift leaves nine bits and the cast keeps the lower eight.
        out[i] = char(x >> 23);
    }
    return out;
}

// Sets access and modification time alike, to a whole second. A negative value means a time before
// 1970. With flags of 0 a symbolic link is followed, so the target's times change.
bool SetModified(const QByteArray& path, qint64 seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

QString Hex(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm, bool lower = false) {
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
    return lower ? hex : hex.toUpper();
}

// The value is padded to eight digits, so a CRC of 0x1A2B gives 00001A2B, and the empty file,
// whose CRC is 0, gives 00000000. zlib takes the length as an unsigned int, so the bytes must stay
// below 4 GiB.
QString Crc(const QByteArray& bytes, bool lower = false) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    const QString hex = QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0'));
    return lower ? hex : hex.toUpper();
}

// Formats in local time, so the expected text follows the machine's time zone and no test has to
// write out a clock time.
QString Shown(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The times as the test's own look-up of the name gives them.
struct Stat {
    // Stays -1 for a failed look-up and for whatever is not a regular file, the same value the
    // tests expect from the job for a folder, a FIFO or a missing name.
    qint64 size = -1;
    QString created = QStringLiteral("None"), modified = QStringLiteral("None");
};

Stat StatOf(const QByteArray& path) {
    struct statx sx {};
    Stat s;
    // Flags of 0 follow symbolic links. When the look-up fails the defaults stand: a size of -1
    // and both times "None".
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE | STATX_TYPE, &sx) != 0) return s;
    if (S_ISREG(sx.stx_mode)) s.size = qint64(sx.stx_size);
    // The mask says which fields the file system filled in. Not every one records a creation time,
    // and then "None" is the right expectation rather than a date made from a zero.
    if (sx.stx_mask & STATX_BTIME) s.created = Shown(sx.stx_btime.tv_sec);
    if (sx.stx_mask & STATX_MTIME) s.modified = Shown(sx.stx_mtime.tv_sec);
    return s;
}

Algorithm HashAlgorithm(QCryptographicHash::Algorithm a) {
    switch (a) {
    case QCryptographicHash::Md4: return Algorithm::MD4;
    case QCryptographicHash::Md5: return Algorithm::MD5;
    case QCryptographicHash::Sha1: return Algorithm::SHA1;
    case QCryptographicHash::Sha256: return Algorithm::SHA256;
    case QCryptographicHash::Sha384: return Algorithm::SHA384;
    // Stands for Sha512, the one value passed in that has no case above. Another algorithm needs
    // its own case first, or its job would be asked for SHA512 and compared with a different
    // reference.
    default: return Algorithm::SHA512;
    }
}

// One job from start to its finished(), with everything it did on the way.
struct Run {
    FileJobResult result;
    // Counted rather than kept as a flag, so that 0 shows a job that timed out and 2 a signal sent
    // twice.
    int finishedCount = 0;
    QString strip;
    // Starts as true, the value the tests reject, so a Run that was never filled in cannot pass
    // for a job that ended.
    bool runningAfter = true;
};

// Keeps the event loop turning with short waits until finished() arrives. A timeout is not
// reported as such: the Run comes back with finishedCount 0, so each caller has to check the
// count. The sink is declared before the job and so outlives it, which matters when a timed-out
// job is still at work as it is destroyed.
Run RunJob(const FileJobRequest& request, int timeoutMs = 60000) {
    RecordingSink sink;
    FileJob job(request, &sink);
    Run run;
    QObject::connect(&job, &FileJob::finished, [&](const FileJobResult& r) {
        run.result = r;
        ++run.finishedCount;
    });
    job.start();
    QElapsedTimer timer;
    timer.start();
    while (run.finishedCount == 0 && timer.elapsed() < timeoutMs) QTest::qWait(2);
    QTest::qWait(20); // a second finished() would come by now
    // Taken after the extra wait, so a strip call that came later than finished() would show up in
    // the text as well.
    run.strip = sink.text();
    run.runningAfter = job.isRunning();
    return run;
}

// Sets the path alone. Tests that leave the rest as it is count on the defaults: MD5, SHA1 and
// CRC-32 all wanted, upper-case digits, and a look for a list beside the file.
FileJobRequest Request(const QByteArray& path) {
    FileJobRequest r;
    r.path = path;
    return r;
}

// The reference digest a list of this algorithm holds for the bytes.
QString ListHex(const QByteArray& bytes, const QString& algorithm, bool lower = false) {
    if (algorithm == QLatin1String("CRC32")) return Crc(bytes, lower);
    if (algorithm == QLatin1String("MD2")) {
        // Not in QCryptographicHash; the engine's MD2 is checked against RFC 1319 elsewhere.
        const QByteArray digest = DigestBytes(Algorithm::MD2, bytes.constData(), std::size_t(bytes.size()));
        const QString hex = QString::fromLatin1(digest.toHex());
        return lower ? hex : hex.toUpper();
    }
    const QHash<QString, QCryptographicHash::Algorithm> byName{
        {"MD4", QCryptographicHash::Md4},       {"MD5", QCryptographicHash::Md5},
        {"SHA1", QCryptographicHash::Sha1},     {"SHA256", QCryptographicHash::Sha256},
        {"SHA384", QCryptographicHash::Sha384}, {"SHA512", QCryptographicHash::Sha512},
        {"SHA224", QCryptographicHash::Sha224}, {"SHA3-256", QCryptographicHash::Sha3_256},
        {"SHA3-512", QCryptographicHash::Sha3_512}, {"BLAKE2b-256", QCryptographicHash::Blake2b_256},
        {"BLAKE2b-512", QCryptographicHash::Blake2b_512}};
    return Hex(bytes, byName.value(algorithm), lower);
}

// A list's text with {MD5}, {SHA256}, {CRC32}, ... standing for the file's digests and
// {BAD64} for a wrong SHA256-length one.
QByteArray ListText(QString text, const QByteArray& bytes) {
    for (const char* a : {"MD2", "MD4", "MD5", "SHA1", "SHA256", "SHA384", "SHA512", "CRC32", "SHA224", "SHA3-256",
                          "SHA3-512", "BLAKE2b-256", "BLAKE2b-512"}) {
        const QString key = QLatin1Char('{') + QString::fromLatin1(a) + QLatin1Char('}');
        if (text.contains(key)) text.replace(key, ListHex(bytes, QString::fromLatin1(a)));
    }
    text.replace(QStringLiteral("{BAD64}"), QString(64, QLatin1Char('A')));
    return text.toUtf8();
}

// CPU time of the whole process, every thread of it: what a job's work costs, whatever
// else the machine is doing (a parallel test run makes the wall clock useless for
// bounds of a few milliseconds).
double ProcessCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double ThreadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Cost {
    double wallMs = 1e9; // start() to finished()
    double cpuMs = 1e9;  // start() to the last thing the job did (listSettled(), if it came)
};

// A job to its end and to its listing's end, what came last replacing the list.
Cost CostOf(const FileJobRequest& request, FileJobResult* result = nullptr) {
    FileJob job(request);
    QSignalSpy finished(&job, &FileJob::finished);
    QSignalSpy settled(&job, &FileJob::listSettled);
    Cost cost;
    QElapsedTimer timer;
    const double cpu0 = ProcessCpuMs();
    timer.start();
    job.start();
    if (!finished.wait(30000)) return cost;
    cost.wallMs = double(timer.nsecsElapsed()) / 1e6;
    FileJobResult r = finished.takeFirst().at(0).value<FileJobResult>();
    if (r.listPending) {
        if (!settled.wait(30000)) return {};
        r.list = settled.takeFirst().at(0).value<std::optional<ListCheck>>();
    }
    cost.cpuMs = ProcessCpuMs() - cpu0;
    if (result) *result = r;
    return cost;
}

double TimedJob(const FileJobRequest& request, FileJobResult* result = nullptr) {
    return CostOf(request, result).wallMs;
}

// Runs a program in `dir` with its output in `outFile`; its exit status, or -1 when it
// cannot be started. posix_spawn rather than QProcess: the race detector refuses a fork.
int RunTool(const QString& dir, const QStringList& args, const QString& outFile) {
    // Owns the characters that argv points to. It is filled completely before the first pointer is
    // taken, and it has to live until the spawn has returned. argv itself must end with a null
    // pointer.
    QList<QByteArray> bytes;
    for (const QString& a : args) bytes << QFile::encodeName(a);
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray where = QFile::encodeName(dir), out = QFile::encodeName(outFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applies to the child alone; the test's own working directory stays as it is. The actions run
    // in the order they are added, so a relative outFile would be created inside dir.
    posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // The p variant searches PATH for the program. The error comes back as the return value, not
    // in errno, so 0 means that the child was started.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    // A failed exec may show only as the child's exit status 127, so 127 counts as "not started"
    // here, as does an end by a signal above. coreutilsLists skips on -1 instead of failing.
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// Sorts a copy of its own, so the caller's list keeps its order. The cost tests take 15 or 31
// samples, so the middle one is v[7] or v[15], and a few rounds slowed down by other work do not
// move it. An empty list gives 0.
double Median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

class FileJobTest : public QObject {
    Q_OBJECT

private:
    // Removed with its contents when the test object goes. Files lying directly in it have no list
    // beside them; a list put here would be found by the jobs of other tests, which is why lists
    // go into subfolders.
    QTemporaryDir dir_;
    QByteArray path(const char* name) const { return QFile::encodeName(dir_.filePath(QString::fromLatin1(name))); }

    // A fresh, empty folder of this test's own: lists beside one file stay away from the rest.
    QString folder(const QString& name) {
        // Also empties what an earlier row left behind. The listCheck rows share one folder name,
        // and a leftover list could be found before the one the row is about. An empty string
        // means the folder could not be made.
        QDir d(dir_.filePath(name));
        if (d.exists()) d.removeRecursively();
        return QDir().mkpath(d.path()) ? d.path() : QString();
    }

    // A folder of more entries than a job lists before its answer (5,000 empty files), made
    // once; empty when it cannot be made.
    QString bigFolder() {
        const QString where = dir_.filePath(QStringLiteral("late"));
        if (QDir(where).exists()) return where;
        static_assert(FileJob::kEntriesBeforeAnswer < 5000);
        const QString making = where + QStringLiteral(".making");
        if (!QDir().mkpath(making)) return {};
        for (int i = 0; i < 5000; ++i) {
            const QByteArray name = QFile::encodeName(making) + "/e" + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return {};
            ::close(fd);
        }
        return QDir().rename(making, where) ? where : QString();
    }

    // A file of zeros that takes no disk space.
    QByteArray sparse(const char* name, qint64 size) {
        const QByteArray p = path(name);
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // ftruncate on the new, empty file sets its length without writing, which leaves a hole
        // that reads as zeros. Failure gives an empty path, on which the caller skips.
        const bool ok = fd >= 0 && ::ftruncate(fd, size) == 0;
        if (fd >= 0) ::close(fd);
        return ok ? p : QByteArray();
    }

private slots:
    // When this check fails, Qt Test runs none of the tests that follow, each of which would need
    // the folder.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void texts_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("md");
        QTest::addColumn<int>("sha");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("strip");
        const int md5 = QCryptographicHash::Md5, md4 = QCryptographicHash::Md4;
        const int sha1 = QCryptographicHash::Sha1, sha256 = QCryptographicHash::Sha256,
                  sha512 = QCryptographicHash::Sha512;
        const QString small = QStringLiteral("start:计算%1 fill start:计算SHA fill start:计算CRC32 fill");
        QTest::newRow("empty") << qint64(0) << md5 << sha1 << false << small.arg("MD5");
        QTest::newRow("three bytes, lower case") << qint64(3) << md4 << sha512 << true << small.arg("MD4");
        QTest::newRow("17 MiB: one draw per digest stage")
            << qint64(17) * 1048576 << md5 << sha256 << false
            << QStringLiteral("start:计算MD5 draw:0.941176 fill start:计算SHA draw:0.941176 fill start:计算CRC32 fill");
        QTest::newRow("40 MiB + 3: the CRC stage draws too")
            << qint64(40) * 1048576 + 3 << md4 << sha1 << false
            << QStringLiteral("start:计算MD4 draw:0.4 draw:0.8 fill start:计算SHA draw:0.4 draw:0.8 fill "
                              "start:计算CRC32 draw:0.5 fill");
    }
    void texts() {
        QFETCH(qint64, size);
        QFETCH(int, md);
        QFETCH(int, sha);
        QFETCH(bool, lower);
        QFETCH(QString, strip);
        const QByteArray p = path("texts.bin");
        const QByteArray bytes = Pattern(size, int(size));
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        QVERIFY(SetModified(p, 1234567890));
        const auto mdAlgorithm = QCryptographicHash::Algorithm(md);
        const auto shaAlgorithm = QCryptographicHash::Algorithm(sha);

        FileJobRequest request = Request(p);
        request.md = HashAlgorithm(mdAlgorithm);
        request.sha = HashAlgorithm(shaAlgorithm);
        request.lowerHash = lower;
        request.mdCaption = QString::fromLatin1(AlgorithmName(request.md));
        const Run run = RunJob(request);
        QCOMPARE(run.finishedCount, 1);
        QVERIFY(!run.runningAfter);
        QVERIFY(!run.result.folder);
        QVERIFY(!run.result.cancelled);
        QCOMPARE(run.result.digests[onepass::MD], Hex(bytes, mdAlgorithm, lower));
        QCOMPARE(run.result.digests[onepass::SHA], Hex(bytes, shaAlgorithm, lower));
        QCOMPARE(run.result.digests[onepass::CRC], Crc(bytes, lower));
        QCOMPARE(run.result.size, size);
        QCOMPARE(run.result.modified, Shown(1234567890));
        QCOMPARE(run.result.created, StatOf(p).created);
        QCOMPARE(run.strip, strip);
        QVERIFY(!run.result.list); // no list beside it: nothing to check against
    }

    // Only the wanted rows are computed and drawn (a menu change reads for one digest).
    void oneWantedDigest() {
        const QByteArray p = path("one.bin");
        const QByteArray bytes = Pattern(20 * 1048576, 5);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        FileJobRequest request = Request(p);
        request.want = {false, true, false};
        request.sha = Algorithm::SHA384;
        const Run run = RunJob(request);
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(run.result.digests[onepass::SHA], Hex(bytes, QCryptographicHash::Sha384));
        QVERIFY(run.result.digests[onepass::MD].isEmpty());
        QVERIFY(run.result.digests[onepass::CRC].isEmpty());
        QCOMPARE(run.strip, QStringLiteral("start:计算SHA draw:0.8 fill"));
    }

    // Times before 1970 read like any other.
    void timeBefore1970() {
        const QByteArray p = path("old.bin");
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), "x"));
        QVERIFY(SetModified(p, -315619200)); // 1960-01-01 00:00 UTC
        const Run run = RunJob(Request(p));
        QCOMPARE(run.result.modified, Shown(-315619200));
    }

    void folder() {
        const Run run = RunJob(Request(QFile::encodeName(dir_.path())));
        QCOMPARE(run.finishedCount, 1);
        QVERIFY(run.result.folder);
        // A folder never reaches the strip, and its digests are empty rather than "None": nothing
        // was tried, so nothing failed.
        QCOMPARE(run.strip, QString());
        QCOMPARE(run.result.size, qint64(-1));
        for (const QString& d : run.result.digests) QVERIFY(d.isEmpty());
    }

    void missing() {
        const Run run = RunJob(Request(path("nothere")));
        QCOMPARE(run.finishedCount, 1);
        QVERIFY(!run.result.folder);
        QCOMPARE(run.result.size, qint64(-1));
        QCOMPARE(run.result.created, QStringLiteral("None"));
        QCOMPARE(run.result.modified, QStringLiteral("None"));
        for (const QString& d : run.result.digests) QCOMPARE(d, QStringLiteral("None"));
        // For a missing name the first two stages fill and only the last one clears, unlike a FIFO
        // or a failed reader, where all three clear. The tests pin both sequences.
        QCOMPARE(run.strip, QStringLiteral("start:计算MD5 fill start:计算SHA fill start:计算CRC32 clear"));
    }

    // A FIFO opens without waiting for a writer and is never read: no length, every digest
    // a failed read, but the times its descriptor has.
    void fifo() {
        const QByteArray p = path("fifo");
        QCOMPARE(::mkfifo(p.constData(), 0600), 0);
        // On Linux, opening a FIFO for reading and writing does not block and makes this end a
        // writer too. A job that read from it would find neither data nor an end of file and would
        // hang, so the descriptor stays open until the job is done.
        const int writer = ::open(p.constData(), O_RDWR | O_NONBLOCK); // a read would now block
        QVERIFY(writer >= 0);
        // Ten seconds instead of a minute: a job stuck on the FIFO shows up as a finishedCount of
        // 0 without holding up the whole run.
        const Run run = RunJob(Request(p), 10000);
        ::close(writer);
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(run.result.size, qint64(-1));
        for (const QString& d : run.result.digests) QCOMPARE(d, QStringLiteral("None"));
        QCOMPARE(run.strip, QStringLiteral("start:计算MD5 clear start:计算SHA clear start:计算CRC32 clear"));
        QCOMPARE(run.result.created, StatOf(p).created);
        QCOMPARE(run.result.modified, StatOf(p).modified);
    }

    // A file whose reported size is 0 but that has content (/proc): read to its end, its
    // digests are of what it holds and its size is what was read, as cat copies it.
    void unsizedFile_data() {
        QTest::addColumn<QString>("entry"); // unsized::ProcEntry
        QTest::newRow("version") << "version";
        QTest::newRow("a child's environment, past one page") << "child/environ";
    }
    void unsizedFile() {
        QFETCH(QString, entry);
        const unsized::ProcCopy proc(entry.toStdString());
        QVERIFY(proc.isValid());
        const QByteArray p = QByteArray::fromStdString(proc.path()), bytes = QByteArray::fromStdString(proc.bytes());
        QCOMPARE(StatOf(p).size, qint64(0));
        const Run run = RunJob(Request(p));
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(run.result.size, qint64(bytes.size()));
        QCOMPARE(run.result.digests[onepass::MD], Hex(bytes, QCryptographicHash::Md5));
        QCOMPARE(run.result.digests[onepass::SHA], Hex(bytes, QCryptographicHash::Sha1));
        QCOMPARE(run.result.digests[onepass::CRC], Crc(bytes));
        QCOMPARE(run.strip, QStringLiteral("start:计算MD5 fill start:计算SHA fill start:计算CRC32 fill"));
    }

    // In the middle of a 6 GiB file: a cancel ends the job, with finished() and nothing
    // more drawn, well within the 0.3 s a closing window may take.
    void cancelMidRead_data() {
        QTest::addColumn<bool>("destroy");
        QTest::addColumn<bool>("list"); // a SHA512 list beside it: the SHA512 rides along
        QTest::newRow("cancel") << false << false;
        QTest::newRow("destroy") << true << false;
        QTest::newRow("cancel, list beside") << false << true;
        QTest::newRow("destroy, list beside") << true << true;
    }
    void cancelMidRead() {
        QFETCH(bool, destroy);
        QFETCH(bool, list);
        if (list) QVERIFY(!folder(QStringLiteral("listed")).isEmpty());
        const QByteArray p = sparse(list ? "listed/six.bin" : "six.bin", qint64(6) << 30);
        if (p.isEmpty()) QSKIP("no room for a sparse file here");
        if (list) QVERIFY(testfiles::WriteFile(dir_.filePath("listed/SHA512SUMS"), QByteArray(128, 'a') + "  six.bin\n"));
        RecordingSink sink;
        auto job = std::make_unique<FileJob>(Request(p), &sink);
        int finished = 0;
        FileJobResult result;
        QObject::connect(job.get(), &FileJob::finished, [&](const FileJobResult& r) {
            result = r;
            ++finished;
        });
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(sink.log.filter(QStringLiteral("draw:")).size() >= 2, 60000);
        QVERIFY(job->isRunning());
        QCOMPARE(finished, 0);
        const qsizetype drawnBefore = sink.log.size();
        QElapsedTimer timer;
        timer.start();
        if (destroy) {
            job.reset();
        } else {
            job->cancel();
            while (finished == 0 && timer.elapsed() < 5000) QTest::qWait(1);
            job.reset();
        }
        const qint64 ms = timer.elapsed();
        qInfo("stopped %lld ms after the %s", static_cast<long long>(ms), destroy ? "destroy" : "cancel");
        QVERIFY2(ms < 300, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QCOMPARE(finished, destroy ? 0 : 1);
        if (!destroy) {
            QVERIFY(result.cancelled);
            for (const QString& d : result.digests) QCOMPARE(d, QStringLiteral("None"));
            QCOMPARE(result.size, qint64(6) << 30);
            QVERIFY(!result.list);
        }
        QCOMPARE(sink.log.size(), drawnBefore);
    }

    // A cancel before the job took its first step still gives one finished().
    void cancelAtOnce() {
        const QByteArray p = path("quick.bin");
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), Pattern(4 * 1048576, 9)));
        RecordingSink sink;
        FileJob job(Request(p), &sink);
        int finished = 0;
        bool cancelled = false;
        QObject::connect(&job, &FileJob::finished, [&](const FileJobResult& r) {
            ++finished;
            cancelled = r.cancelled;
        });
        job.start();
        job.cancel();
        QTRY_COMPARE(finished, 1);
        QTest::qWait(20);
        QCOMPARE(finished, 1);
        QVERIFY(cancelled);
        QVERIFY(!job.isRunning());
        QCOMPARE(sink.text(), QString());
    }

    // A name flipped between two files during many starts: every result belongs to one of
    // them, digest, size and time alike, and is never the digest of a prefix or of nothing.
    void swappedFile() {
        const QByteArray a = path("long"), b = path("short"), link = path("flipping"), next = path("flipping.next");
        const QByteArray longBytes = Pattern(3000, 1), shortBytes = Pattern(1000, 2);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(a), longBytes));
        QVERIFY(testfiles::WriteFile(QFile::decodeName(b), shortBytes));
        QVERIFY(SetModified(a, 1000000000));
        QVERIFY(SetModified(b, 1500000000));
        QCOMPARE(::symlink(a.constData(), link.constData()), 0);
        struct Identity {
            QString md, sha, crc, modified;
            qint64 size;
        };
        const Identity ids[] = {
            {Hex(longBytes, QCryptographicHash::Md5), Hex(longBytes, QCryptographicHash::Sha1), Crc(longBytes),
             Shown(1000000000), 3000},
            {Hex(shortBytes, QCryptographicHash::Md5), Hex(shortBytes, QCryptographicHash::Sha1), Crc(shortBytes),
             Shown(1500000000), 1000}};

        std::atomic<bool> stop{false};
        std::thread flipper([&] {
            for (bool toShort = true; !stop.load(); toShort = !toShort) {
                ::unlink(next.constData());
                if (::symlink(toShort ? b.constData() : a.constData(), next.constData()) == 0)
                    ::rename(next.constData(), link.constData()); // the name never goes missing
            }
        });
        int seen[2] = {0, 0}, mixed = 0;
        QString firstMixed;
        for (int i = 0; i < 300; ++i) {
            const Run run = RunJob(Request(link));
            const FileJobResult& r = run.result;
            const Identity* own = nullptr;
            for (const Identity& id : ids)
                if (r.digests[onepass::MD] == id.md) own = &id;
            const bool whole = own && r.digests[onepass::SHA] == own->sha && r.digests[onepass::CRC] == own->crc &&
                               r.size == own->size && r.modified == own->modified && run.finishedCount == 1;
            if (whole) {
                ++seen[own == &ids[0] ? 0 : 1];
            } else if (++mixed == 1) {
                firstMixed = QStringLiteral("%1 %2 %3 size %4 modified %5")
                                 .arg(r.digests[0], r.digests[1], r.digests[2])
                                 .arg(r.size)
                                 .arg(r.modified);
            }
        }
        stop = true;
        flipper.join();
        qInfo("long file %d times, short file %d times, mixed %d", seen[0], seen[1], mixed);
        QVERIFY2(mixed == 0, qPrintable(firstMixed));
        QVERIFY2(seen[0] > 0 && seen[1] > 0, "the name was never seen flipped");
    }

    // A list beside the file: the outcome names the list, the algorithm, both digests and
    // the box that shows it, and the strip and every shown text are those of a job that
    // does not look (as an algorithm-change re-hash runs).
    void listCheck_data() {
        QTest::addColumn<QStringList>("lists");  // name=text, {MD5} ... for the file's digests
        QTest::addColumn<int>("md");
        QTest::addColumn<int>("sha");
        QTest::addColumn<int>("wanted");         // bits: 1 MD, 2 SHA, 4 CRC
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("algorithm");  // empty: no outcome
        QTest::addColumn<QString>("listName");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("match");
        QTest::addColumn<int>("shownIn");        // -1: no box shows it
        QTest::addColumn<qint64>("size");
        const qint64 big = 17 * 1048576 + 5, small = 2 * 1048576 + 5; // MD2 takes 0.1 s a MiB
        const int md5 = int(Algorithm::MD5), md4 = int(Algorithm::MD4), sha1 = int(Algorithm::SHA1),
                  sha256 = int(Algorithm::SHA256);
        const int none = -1, mdBox = onepass::MD, shaBox = onepass::SHA, crcBox = onepass::CRC;
        QTest::newRow("NAME.sha256, SHA256 shown, match")
            << QStringList{"data.bin.sha256={SHA256}  data.bin\n"} << md5 << sha256 << 7 << false << "SHA256"
            << "data.bin.sha256" << 1 << true << shaBox << big;
        QTest::newRow("NAME.sha256, SHA256 shown, mismatch")
            << QStringList{"data.bin.sha256={BAD64}  data.bin\n"} << md5 << sha256 << 7 << false << "SHA256"
            << "data.bin.sha256" << 1 << false << shaBox << big;
        QTest::newRow("NAME.sha256 with a bare digest, SHA1 shown")
            << QStringList{"data.bin.sha256={SHA256}\n"} << md5 << sha1 << 7 << false << "SHA256"
            << "data.bin.sha256" << 1 << true << none << big;
        QTest::newRow("NAME.sha256, SHA1 shown, mismatch")
            << QStringList{"data.bin.sha256={BAD64} *data.bin\n"} << md5 << sha1 << 7 << false << "SHA256"
            << "data.bin.sha256" << 1 << false << none << big;
        QTest::newRow("MD5SUMS while MD4 shown")
            << QStringList{"MD5SUMS=00112233445566778899aabbccddeeff  other.bin\n{MD5} *data.bin\n"} << md4 << sha1 << 7
            << false << "MD5" << "MD5SUMS" << 2 << true << none << big;
        QTest::newRow("MD5SUMS while MD5 shown")
            << QStringList{"MD5SUMS={MD5}  data.bin\n"} << md5 << sha1 << 7 << false << "MD5" << "MD5SUMS" << 1 << true
            << mdBox << big;
        QTest::newRow("SHA256SUMS while SHA1 shown")
            << QStringList{"SHA256SUMS=# made today\n{SHA256}  ./data.bin\n"} << md5 << sha1 << 7 << false << "SHA256"
            << "SHA256SUMS" << 2 << true << none << big;
        QTest::newRow("SFV, CRC shown")
            << QStringList{"set.sfv=; files\nother.bin 12345678\ndata.bin {CRC32}\n"} << md5 << sha1 << 7 << false
            << "CRC32" << "set.sfv" << 3 << true << crcBox << big;
        QTest::newRow("SFV, only SHA wanted: the CRC-32 rides along")
            << QStringList{"set.sfv=data.bin {CRC32}\n"} << md5 << sha1 << 2 << false << "CRC32" << "set.sfv" << 1
            << true << none << big;
        QTest::newRow("NAME.md2 while MD5 shown: the list's digest ends after the strip")
            << QStringList{"data.bin.md2={MD2}  data.bin\n"} << md5 << sha1 << 7 << false << "MD2" << "data.bin.md2"
            << 1 << true << none << small;
        QTest::newRow("tagged SHA512, lower case")
            << QStringList{"data.bin.sha512=SHA512 (data.bin) = {SHA512}\n"} << md5 << sha1 << 7 << true << "SHA512"
            << "data.bin.sha512" << 1 << true << none << big;
        QTest::newRow("of equal lists the one named after the file comes first")
            << QStringList{"MD4SUMS={MD4}  data.bin\n", "data.bin.md4={MD4}  data.bin\n"} << md5 << sha1 << 7
            << false << "MD4" << "data.bin.md4" << 1 << true << none << big;
        QTest::newRow("a stronger list beats the one named after the file")
            << QStringList{"SHA1SUMS={SHA1}  data.bin\n", "data.bin.md4={MD4}  data.bin\n"} << md5 << sha1 << 7
            << false << "SHA1" << "SHA1SUMS" << 1 << true << shaBox << big;
        QTest::newRow("BLAKE3 only: an algorithm we lack gives no outcome")
            << QStringList{"data.bin.blake3=" + QString(64, QLatin1Char('0')) + "  data.bin\n"} << md5 << sha1 << 7
            << false << "" << "" << 0 << false << none << big;
        // No box shows these: each rides along in the same read.
        QTest::newRow("SHA3-256 beside the file")
            << QStringList{"data.bin.sha3-256={SHA3-256}  data.bin\n"} << md5 << sha1 << 7 << false << "SHA3-256"
            << "data.bin.sha3-256" << 1 << true << none << big;
        QTest::newRow("SHA3-512 in a SHA3SUMS, lower case")
            << QStringList{"SHA3SUMS=SHA3-512 (data.bin) = {SHA3-512}\n"} << md5 << sha1 << 7 << true << "SHA3-512"
            << "SHA3SUMS" << 1 << true << none << small;
        QTest::newRow("b2sum -l 256 in a B2SUMS")
            << QStringList{"B2SUMS={BLAKE2b-256}  data.bin\n"} << md5 << sha1 << 7 << false << "BLAKE2b-256"
            << "B2SUMS" << 1 << true << none << big;
        QTest::newRow("b2sum beside the file, only the CRC shown")
            << QStringList{"data.bin.b2={BLAKE2b-512}  data.bin\n"} << md5 << sha1 << 4 << false << "BLAKE2b-512"
            << "data.bin.b2" << 1 << true << none << small;
        QTest::newRow("SHA224 beside the file")
            << QStringList{"data.bin.sha224={SHA224}  data.bin\n"} << md5 << sha1 << 7 << false << "SHA224"
            << "data.bin.sha224" << 1 << true << none << big;
        QTest::newRow("a list of other files only")
            << QStringList{"MD5SUMS={MD5}  data.bin.old\n{MD5}  sub/data.bin\n"} << md5 << sha1 << 7 << false << ""
            << "" << 0 << false << none << big;
    }
    void listCheck() {
        QFETCH(QStringList, lists);
        QFETCH(int, md);
        QFETCH(int, sha);
        QFETCH(int, wanted);
        QFETCH(bool, lower);
        QFETCH(QString, algorithm);
        QFETCH(QString, listName);
        QFETCH(int, line);
        QFETCH(bool, match);
        QFETCH(int, shownIn);
        QFETCH(qint64, size);
        const QString where = folder(QStringLiteral("list"));
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/data.bin"));
        const QByteArray bytes = Pattern(size, 6);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        for (const QString& l : lists) {
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            QVERIFY(testfiles::WriteFile(where + QLatin1Char('/') + l.left(eq), ListText(l.mid(eq + 1), bytes)));
        }

        FileJobRequest request = Request(p);
        request.md = Algorithm(md);
        request.sha = Algorithm(sha);
        request.mdCaption = QString::fromLatin1(AlgorithmName(request.md));
        request.want = {bool(wanted & 1), bool(wanted & 2), bool(wanted & 4)};
        request.lowerHash = lower;
        request.checkList = false;
        const Run plain = RunJob(request);
        request.checkList = true;
        const Run run = RunJob(request);
        QCOMPARE(run.finishedCount, 1);
        QVERIFY(!run.result.listPending); // a small folder is listed whole before the answer
        QVERIFY(!plain.result.list);
        QCOMPARE(run.strip, plain.strip);
        QCOMPARE(run.result.digests, plain.result.digests);
        QCOMPARE(run.result.size, plain.result.size);
        QCOMPARE(run.result.modified, plain.result.modified);
        if (request.want[onepass::SHA])
            QCOMPARE(run.result.digests[onepass::SHA], ListHex(bytes, QString::fromLatin1(AlgorithmName(request.sha)), lower));

        QCOMPARE(bool(run.result.list), !algorithm.isEmpty());
        if (algorithm.isEmpty()) return;
        const ListCheck& c = *run.result.list;
        QCOMPARE(c.listName, listName);
        QCOMPARE(c.listPath, QFile::encodeName(where + QLatin1Char('/') + listName));
        QCOMPARE(c.line, line);
        QCOMPARE(c.algorithmName, algorithm);
        QCOMPARE(QString::fromLatin1(AlgorithmName(c.algorithm)), algorithm);
        const QString reference = ListHex(bytes, algorithm, lower);
        QCOMPARE(c.computed, reference);
        QCOMPARE(c.expected, match ? reference : lower ? QString(64, 'a') : QString(64, 'A'));
        QCOMPARE(c.verdict, match ? ListCheck::Verdict::Match : ListCheck::Verdict::Mismatch);
        QCOMPARE(c.shownIn ? int(*c.shownIn) : -1, shownIn);
        if (c.shownIn) QCOMPARE(run.result.digests[std::size_t(*c.shownIn)], c.computed);
    }

    // A list whose own name is GBK bytes (written on a Chinese Windows system): the
    // caption shows it in Chinese, the path keeps its bytes.
    void gbkListName() {
        const QString where = folder(QStringLiteral("gbk"));
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/data.bin"));
        const QByteArray bytes = Pattern(4096, 3);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        const QByteArray listPath = QFile::encodeName(where) + "/\xC3\xFB\xD7\xD6.sha3-256";
        const QByteArray text = ListText(QStringLiteral("{SHA3-256}  data.bin\n"), bytes);
        const int fd = ::open(listPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
        ::close(fd);
        FileJobRequest request = Request(p);
        request.checkList = true;
        const Run run = RunJob(request);
        QVERIFY(run.result.list);
        QCOMPARE(run.result.list->listName, QString::fromUtf8("名字.sha3-256"));
        QCOMPARE(run.result.list->listPath, listPath);
        QCOMPARE(run.result.list->algorithmName, QStringLiteral("SHA3-256"));
        QCOMPARE(run.result.list->verdict, ListCheck::Verdict::Match);
    }

    // Lists as coreutils writes them, for names with blanks, quotes, a backslash and a
    // line break (the last two escaped by md5sum and sha256sum).
    void coreutilsLists_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("md");
        QTest::addColumn<int>("sha");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<int>("shownIn");
        const QString quoted = QStringLiteral("it's a \"quoted\" name.bin");
        const int md5 = int(Algorithm::MD5), md4 = int(Algorithm::MD4), sha1 = int(Algorithm::SHA1),
                  sha256 = int(Algorithm::SHA256);
        QTest::newRow("md5sum, blanks and quotes, MD4 shown")
            << "md5sum" << QStringList{} << "MD5SUMS" << quoted << md4 << sha1 << "MD5" << -1;
        QTest::newRow("md5sum -b, a backslash, MD5 shown")
            << "md5sum" << QStringList{"-b"} << "MD5SUMS" << "back\\slash 'x'.bin" << md5 << sha1 << "MD5"
            << int(onepass::MD);
        QTest::newRow("sha256sum --tag, blanks and quotes, SHA1 shown")
            << "sha256sum" << QStringList{"--tag"} << "SHA256SUMS" << quoted << md5 << sha1 << "SHA256" << -1;
        QTest::newRow("sha256sum --tag, a line break, SHA256 shown")
            << "sha256sum" << QStringList{"--tag"} << "SHA256SUMS" << "two\nlines.bin" << md5 << sha256 << "SHA256"
            << int(onepass::SHA);
    }
    void coreutilsLists() {
        QFETCH(QString, program);
        QFETCH(QStringList, options);
        QFETCH(QString, listName);
        QFETCH(QString, fileName);
        QFETCH(int, md);
        QFETCH(int, sha);
        QFETCH(QString, algorithm);
        QFETCH(int, shownIn);
        const QString where = folder(QStringLiteral("coreutils"));
        const QByteArray bytes = Pattern(300000, 8);
        QVERIFY(testfiles::WriteFile(where + QLatin1Char('/') + fileName, bytes));
        QVERIFY(testfiles::WriteFile(where + QStringLiteral("/other file.bin"), "other"));
        const QStringList args = QStringList{program} + options + QStringList{"--", "other file.bin", fileName};
        const int status = RunTool(where, args, where + QLatin1Char('/') + listName);
        if (status < 0) QSKIP("coreutils is not here");
        QCOMPARE(status, 0);

        FileJobRequest request = Request(QFile::encodeName(where + QLatin1Char('/') + fileName));
        request.md = Algorithm(md);
        request.sha = Algorithm(sha);
        const Run run = RunJob(request);
        QVERIFY(run.result.list);
        const ListCheck& c = *run.result.list;
        QCOMPARE(c.listName, listName);
        QCOMPARE(c.line, 2);
        QCOMPARE(c.algorithmName, algorithm);
        QCOMPARE(c.expected, ListHex(bytes, algorithm));
        QCOMPARE(c.computed, ListHex(bytes, algorithm));
        QCOMPARE(c.verdict, ListCheck::Verdict::Match);
        QCOMPARE(c.shownIn ? int(*c.shownIn) : -1, shownIn);
    }

    // Lists that are never read (a FIFO, a link to one, one too large) hold nothing up and
    // give no outcome; the search goes on to the next list.
    void unreadableLists_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("md5sums"); // a good MD5SUMS beside it as well
        QTest::newRow("FIFO named after the file") << "fifo" << false;
        QTest::newRow("SHA256SUMS a link to a FIFO") << "link" << false;
        QTest::newRow("17 MiB NAME.sha256") << "huge" << false;
        QTest::newRow("17 MiB NAME.sha256, then MD5SUMS") << "huge" << true;
        QTest::newRow("link to a FIFO, then MD5SUMS") << "link" << true;
    }
    void unreadableLists() {
        QFETCH(QString, kind);
        QFETCH(bool, md5sums);
        const QString where = folder(QStringLiteral("unreadable"));
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/data.bin"));
        const QByteArray bytes = Pattern(3 * 1048576, 10);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        const QByteArray fifo = QFile::encodeName(where + (kind == "fifo" ? "/data.bin.sha256" : "/fifo"));
        int writer = -1;
        if (kind == "huge") {
            const QByteArray huge = QFile::encodeName(where + QStringLiteral("/data.bin.sha256"));
            QVERIFY(testfiles::WriteFile(QFile::decodeName(huge), ListText("{SHA256}  data.bin\n", bytes)));
            QCOMPARE(::truncate(huge.constData(), 17 << 20), 0);
        } else {
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK); // a read would now block
            QVERIFY(writer >= 0);
            if (kind == "link") QCOMPARE(::symlink("fifo", QFile::encodeName(where + "/SHA256SUMS").constData()), 0);
        }
        if (md5sums) QVERIFY(testfiles::WriteFile(where + QStringLiteral("/MD5SUMS"), ListText("{MD5}  data.bin\n", bytes)));

        FileJobRequest request = Request(p);
        request.checkList = false;
        const Run plain = RunJob(request, 10000);
        request.checkList = true;
        const Run run = RunJob(request, 10000);
        if (writer >= 0) ::close(writer);
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(run.strip, plain.strip);
        QCOMPARE(run.result.digests, plain.result.digests);
        QCOMPARE(bool(run.result.list), md5sums);
        if (md5sums) {
            QCOMPARE(run.result.list->listName, QStringLiteral("MD5SUMS"));
            QCOMPARE(run.result.list->verdict, ListCheck::Verdict::Match);
        }
    }

    // In a folder of 10,000 files, the SHA256SUMS naming them all costs the job little,
    // its SHA256 riding along included, and so does looking for a list that is not there.
    // Counted in CPU time, the listing that ends after the job included: what the look-up
    // costs, not what the machine's load adds to it.
    void bigFolderCost_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("4 KiB file: nothing to hide the look-up behind") << qint64(4096);
        QTest::newRow("64 MiB file") << (qint64(64) << 20);
    }
    void bigFolderCost() {
        QFETCH(qint64, size);
#if UNDER_THREAD_SANITIZER
        QSKIP("costs mean nothing under the race detector");
#endif
        const QString where = dir_.filePath(QStringLiteral("big"));
        const QByteArray bytes = Pattern(size, 11);
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/f05000.bin"));
        QByteArray sums;
        if (!QDir(where).exists()) {
            QVERIFY(QDir().mkpath(where));
            for (int i = 0; i < 10000; ++i) {
                const QByteArray name = QByteArray("f") + QByteArray::number(i).rightJustified(5, '0') + ".bin";
                QVERIFY(testfiles::WriteFile(where + QLatin1Char('/') + QString::fromLatin1(name), name));
            }
        }
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        for (int i = 0; i < 10000; ++i) {
            const QByteArray name = QByteArray("f") + QByteArray::number(i).rightJustified(5, '0') + ".bin";
            sums += (i == 5000 ? ListHex(bytes, QStringLiteral("SHA256")).toLatin1()
                               : QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex()) +
                    "  " + name + '\n';
        }
        const QString listOn = where + QStringLiteral("/SHA256SUMS"), listOff = where + QStringLiteral("/sums.off");
        QVERIFY(testfiles::WriteFile(listOff, sums));

        FileJobRequest request = Request(p); // MD5 and SHA1 shown: SHA256 rides along
        QList<double> off, missing, listed, offWall, missingWall, listedWall;
        FileJobResult withList;
        for (int round = 0; round < 9; ++round) {
            request.checkList = false;
            Cost cost = CostOf(request);
            off << cost.cpuMs;
            offWall << cost.wallMs;
            request.checkList = true;
            FileJobResult none;
            cost = CostOf(request, &none);
            missing << cost.cpuMs;
            missingWall << cost.wallMs;
            QVERIFY(!none.list);
            QVERIFY(QFile::rename(listOff, listOn));
            cost = CostOf(request, &withList);
            listed << cost.cpuMs;
            listedWall << cost.wallMs;
            QVERIFY(QFile::rename(listOn, listOff));
            QVERIFY(withList.list);
            QCOMPARE(withList.list->verdict, ListCheck::Verdict::Match);
        }
        const double a = Median(off), b = Median(missing), c = Median(listed);
        // What the engine's SHA256 over the bytes costs this process now: the list's own digest.
        const double cpu0 = ThreadCpuMs();
        DigestBytes(Algorithm::SHA256, bytes.constData(), std::size_t(bytes.size()));
        const double sha256 = ThreadCpuMs() - cpu0;
        qInfo("10,000 files, %lld-byte file, CPU: no look-up %.2f ms, no list %.2f ms (+%.2f), SHA256SUMS %.2f ms "
              "(+%.2f over no list; SHA256 alone %.2f); wall: %.2f, %.2f, %.2f ms",
              static_cast<long long>(size), a, b, b - a, c, c - b, sha256, Median(offWall), Median(missingWall),
              Median(listedWall));
        // The look-up lists 10,000 names (a few milliseconds of system time) and reads one
        // list of 10,000 lines; a stat per name, a list read twice or the file read again
        // would cost several times that.
        const double allowed = 10 + 1.5 * sha256;
        QVERIFY2(c - b < allowed, qPrintable(QStringLiteral("the list costs %1 ms CPU (allowed %2)").arg(c - b).arg(allowed)));
        QVERIFY2(b - a < 10, qPrintable(QStringLiteral("a missing list costs %1 ms CPU").arg(b - a)));
    }

    // The job of a file in a big folder ends with its read: the listing of the folder goes on
    // after it (held here until the job has ended) and brings the whole look-up's outcome
    // in listSettled(), its digest computed then when the read did not; the file's own
    // result and strip are those of a job that does not look. Between 5,000 entries.
    void lateListing_data() {
        QTest::addColumn<QStringList>("lists");     // name=text, {MD5} ... for the file's digests
        QTest::addColumn<QString>("first");         // the list in finished(); empty: none
        QTest::addColumn<QString>("settled");       // the list in listSettled(); empty: none
        QTest::addColumn<QString>("algorithm");     // of the settled one
        QTest::addColumn<bool>("match");
        QTest::newRow("SHA256SUMS: found by name, nothing better in the folder")
            << QStringList{"SHA256SUMS={SHA256}  data.bin\n"} << "SHA256SUMS" << "SHA256SUMS" << "SHA256" << true;
        QTest::newRow("a CHECKSUM only the listing finds, SHA256 computed after the read")
            << QStringList{"release-CHECKSUM=SHA256 (data.bin) = {SHA256}\n"} << "" << "release-CHECKSUM" << "SHA256"
            << true;
        QTest::newRow("same, a mismatch")
            << QStringList{"release-CHECKSUM=SHA256 (data.bin) = {BAD64}\n"} << "" << "release-CHECKSUM" << "SHA256"
            << false;
        QTest::newRow("MD5SUMS by name, a stronger SHA512 list found later")
            << QStringList{"MD5SUMS={MD5}  data.bin\n", "x-SHA512SUMS={SHA512}  data.bin\n"} << "MD5SUMS"
            << "x-SHA512SUMS" << "SHA512" << true;
        QTest::newRow("an SFV only the listing finds, its CRC-32 shown")
            << QStringList{"disc.sfv=data.bin {CRC32}\n"} << "" << "disc.sfv" << "CRC32" << true;
        QTest::newRow("a list named after the file in another case, MD4 computed after the read")
            << QStringList{"data.bin.Md4={MD4}  data.bin\n"} << "" << "data.bin.Md4" << "MD4" << true;
        QTest::newRow("no list at all") << QStringList{} << "" << "" << "" << false;
        QTest::newRow("lists of other files only")
            << QStringList{"MD5SUMS={MD5}  other.bin\n", "all.sha1={SHA1}  other.bin\n"} << "" << "" << "" << false;
    }
    void lateListing() {
        QFETCH(QStringList, lists);
        QFETCH(QString, first);
        QFETCH(QString, settled);
        QFETCH(QString, algorithm);
        QFETCH(bool, match);
        const QString where = bigFolder();
        QVERIFY(!where.isEmpty());
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/data.bin"));
        const QByteArray bytes = Pattern(300000, 13);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        QStringList made;
        for (const QString& l : lists) {
            const qsizetype eq = l.indexOf(QLatin1Char('='));
            made << where + QLatin1Char('/') + l.left(eq);
            QVERIFY(testfiles::WriteFile(made.last(), ListText(l.mid(eq + 1), bytes)));
        }
        const auto cleanup = qScopeGuard([&] {
            for (const QString& m : made) QFile::remove(m);
        });

        FileJobRequest request = Request(p);
        request.checkList = false;
        const Run plain = RunJob(request);
        request.checkList = true;
        RecordingSink sink;
        std::optional<LateListingHold> hold(std::in_place);
        FileJob job(request, &sink);
        QSignalSpy finished(&job, &FileJob::finished);
        QSignalSpy late(&job, &FileJob::listSettled);
        job.start();
        QVERIFY(finished.wait(30000));
        QCOMPARE(late.count(), 0);
        const FileJobResult r = finished.takeFirst().at(0).value<FileJobResult>();
        QVERIFY(r.listPending);
        QVERIFY(!job.isRunning());
        QCOMPARE(sink.text(), plain.strip);
        QCOMPARE(r.digests, plain.result.digests);
        QCOMPARE(r.size, plain.result.size);
        QCOMPARE(r.list ? r.list->listName : QString(), first);
        if (r.list) QCOMPARE(r.list->verdict, ListCheck::Verdict::Match);

        hold.reset();
        QVERIFY(late.wait(30000));
        QTest::qWait(20); // a second one would come by now
        QCOMPARE(late.count(), 1);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(sink.text(), plain.strip); // nothing more was drawn
        const std::optional<ListCheck> c = late.takeFirst().at(0).value<std::optional<ListCheck>>();
        QCOMPARE(c ? c->listName : QString(), settled);
        if (!c) return;
        QCOMPARE(c->listPath, QFile::encodeName(where + QLatin1Char('/') + settled));
        QCOMPARE(c->algorithmName, algorithm);
        const QString reference = ListHex(bytes, algorithm);
        QCOMPARE(c->computed, reference);
        QCOMPARE(c->verdict, match ? ListCheck::Verdict::Match : ListCheck::Verdict::Mismatch);
        QCOMPARE(c->expected, match ? reference : QString(64, QLatin1Char('A')));
        QCOMPARE(c->shownIn, ShownSlotFor(c->algorithm, request.md, request.sha));
        // What the whole look-up finds, as the look-up in one call finds it.
        const std::optional<ChecksumListMatch> best = FindListEntryFor(p.toStdString());
        QVERIFY(best);
        QCOMPARE(c->listPath, QByteArray::fromStdString(best->listPath));
        QCOMPARE(c->line, best->entry.line);
    }

    // A job whose listing still goes on can go at any time: nothing more comes from it, and
    // the listing, let go later, reaches nothing. Also in the middle of the second read.
    void droppedWhileListing_data() {
        QTest::addColumn<bool>("secondRead");
        QTest::newRow("while listing") << false;
        QTest::newRow("while reading again") << true;
    }
    void droppedWhileListing() {
        QFETCH(bool, secondRead);
        const QString where = bigFolder();
        QVERIFY(!where.isEmpty());
        // 512 MiB of zeros that take no disk: SHA512 reads them again for half a second or so.
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/dropped.bin"));
        const qint64 size = secondRead ? qint64(512) << 20 : 4096;
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, size), 0);
        ::close(fd);
        const QString list = where + QStringLiteral("/release-CHECKSUM"); // only the listing finds it
        const QByteArray zeros(secondRead ? 0 : size, '\0');
        const QByteArray sha512 = secondRead ? QByteArray(128, 'a') : ListHex(zeros, QStringLiteral("SHA512")).toLatin1();
        QVERIFY(testfiles::WriteFile(list, "SHA512 (dropped.bin) = " + sha512 + "\n"));
        const auto cleanup = qScopeGuard([&] {
            QFile::remove(list);
            QFile::remove(QFile::decodeName(p));
        });
        std::optional<LateListingHold> hold(std::in_place);
        auto job = std::make_unique<FileJob>(Request(p));
        QSignalSpy finished(job.get(), &FileJob::finished);
        int late = 0;
        QObject::connect(job.get(), &FileJob::listSettled, [&] { ++late; });
        job->start();
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.first().at(0).value<FileJobResult>().listPending);
        if (secondRead) {
            hold.reset();
            QTest::qWait(50); // the listing ends at once, the second read takes longer
        }
        QElapsedTimer timer;
        timer.start();
        job.reset();
        qInfo("the job went in %.1f ms", double(timer.nsecsElapsed()) / 1e6);
        hold.reset();
        QTest::qWait(100);
        QCOMPARE(late, 0);
        if (secondRead) return;
        // The folder and the file are as good as before for the next job.
        FileJobResult again;
        QVERIFY(TimedJob(Request(p), &again) < 1e9);
        QVERIFY(again.list);
        QCOMPARE(again.list->verdict, ListCheck::Verdict::Match);
    }
    // In an ordinary folder, looking for a list that is not there costs next to nothing.
    void missingListCost() {
#if UNDER_THREAD_SANITIZER
        QSKIP("timings mean nothing under the race detector");
#endif
        const QString where = folder(QStringLiteral("plain"));
        for (const char* n : {"a.txt", "b.png", "c.tar.gz", "notes.md"}) QVERIFY(testfiles::WriteFile(where + "/" + n, n));
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/small.bin"));
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), Pattern(4096, 12)));
        FileJobRequest request = Request(p);
        // Judged by the process's CPU time, which the machine's load does not add to: on a
        // busy machine the look-up's thread may wait its turn for milliseconds of wall time
        // that it does not cost.
        QList<double> offWall, onWall, offCpu, onCpu;
        for (int round = 0; round < 31; ++round) {
            request.checkList = false;
            Cost c = CostOf(request);
            offWall << c.wallMs;
            offCpu << c.cpuMs;
            request.checkList = true;
            c = CostOf(request);
            onWall << c.wallMs;
            onCpu << c.cpuMs;
        }
        qInfo("a 4 KiB file among 5, medians: no look-up %.3f ms (CPU %.3f), looking for a list %.3f ms (CPU %.3f)",
              Median(offWall), Median(offCpu), Median(onWall), Median(onCpu));
        const double extra = Median(onCpu) - Median(offCpu);
        QVERIFY2(extra < 3, qPrintable(QStringLiteral("%1 ms of CPU").arg(extra)));
    }

    // A process out of threads: the job still ends with finished(), with every digest when
    // at least the reader could start, and with failed reads when not.
    // Starts: 0 the reader, 1-3 the MD, SHA and CRC workers, 4 the list look-up, 5 the
    // worker of a digest only the list wants (SHA256 here); the folder is a small one.
    void threadLimit_data() {
        QTest::addColumn<unsigned>("failingStarts");
        QTest::addColumn<bool>("readerFails");
        QTest::addColumn<bool>("list");
        QTest::newRow("no reader") << 1u << true << false;
        QTest::newRow("nothing at all") << ~0u << true << false;
        QTest::newRow("no workers") << ~1u << false << false;
        QTest::newRow("no SHA worker") << (1u << 2) << false << false;
        QTest::newRow("no reader, list beside") << 1u << true << true;
        QTest::newRow("no workers, list beside") << ~1u << false << true;
        QTest::newRow("no look-up thread, list beside") << (1u << 4) << false << true;
        QTest::newRow("no worker for the list's digest") << (1u << 5) << false << true;
    }
    void threadLimit() {
        QFETCH(unsigned, failingStarts);
        QFETCH(bool, readerFails);
        QFETCH(bool, list);
        const QString where = folder(QStringLiteral("limited"));
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/limited.bin"));
        const QByteArray bytes = Pattern(17 * 1048576, 3);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        if (list) QVERIFY(testfiles::WriteFile(where + QStringLiteral("/SHA256SUMS"), ListText("{SHA256}  limited.bin\n", bytes)));
        std::optional<FailingStarts> failing(failingStarts); // counted from 0, the reader
        const Run run = RunJob(Request(p));
        failing.reset();
        QCOMPARE(run.finishedCount, 1);
        if (readerFails) {
            for (const QString& d : run.result.digests) QCOMPARE(d, QStringLiteral("None"));
            QCOMPARE(run.strip, QStringLiteral("start:计算MD5 clear start:计算SHA clear start:计算CRC32 clear"));
        } else {
            QCOMPARE(run.result.digests[onepass::MD], Hex(bytes, QCryptographicHash::Md5));
            QCOMPARE(run.result.digests[onepass::SHA], Hex(bytes, QCryptographicHash::Sha1));
            QCOMPARE(run.result.digests[onepass::CRC], Crc(bytes));
            QCOMPARE(run.strip,
                     QStringLiteral("start:计算MD5 draw:0.941176 fill start:计算SHA draw:0.941176 fill start:计算CRC32 fill"));
        }
        QCOMPARE(run.result.size, qint64(bytes.size()));
        QCOMPARE(bool(run.result.list), list && !readerFails);
        if (run.result.list) {
            QCOMPARE(run.result.list->computed, ListHex(bytes, QStringLiteral("SHA256")));
            QCOMPARE(run.result.list->verdict, ListCheck::Verdict::Match);
        }
    }

    // In a big folder the look-up starts one more thread, for the listing after its answer
    // (start 5, before the list's digest worker): without it the listing ends first, and
    // finished() has the whole outcome.
    void noThreadForTheListing() {
        const QString where = bigFolder();
        QVERIFY(!where.isEmpty());
        const QByteArray p = QFile::encodeName(where + QStringLiteral("/unthreaded.bin"));
        const QByteArray bytes = Pattern(100000, 15);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        const QString list = where + QStringLiteral("/unthreaded-release-CHECKSUM");
        QVERIFY(testfiles::WriteFile(list, ListText("SHA256 (unthreaded.bin) = {SHA256}\n", bytes)));
        const auto cleanup = qScopeGuard([&] {
            QFile::remove(list);
            QFile::remove(QFile::decodeName(p));
        });
        std::optional<FailingStarts> failing(1u << 5);
        const Run run = RunJob(Request(p));
        failing.reset();
        QCOMPARE(run.finishedCount, 1);
        QVERIFY(!run.result.listPending);
        QVERIFY(run.result.list);
        QCOMPARE(run.result.list->listName, QStringLiteral("unthreaded-release-CHECKSUM"));
        QCOMPARE(run.result.list->computed, ListHex(bytes, QStringLiteral("SHA256")));
        QCOMPARE(run.result.list->verdict, ListCheck::Verdict::Match);
    }

    // The same under a real limit: a child process in a pids cgroup that lets it start only
    // `spare` more threads runs a job to its end and exits normally. The job leaves the
    // toolkit its reserve.
    void pidsLimit_data() {
        QTest::addColumn<int>("spare");
        QTest::addColumn<bool>("readerFails");
        const int reserve = threadbudget::kToolkitReserve;
        QTest::newRow("no thread") << 0 << true;
        QTest::newRow("the toolkit's reserve") << reserve << true;
        QTest::newRow("only the reader") << reserve + 1 << false;
        QTest::newRow("reader and one worker") << reserve + 2 << false;
    }
    void pidsLimit() {
        QFETCH(int, spare);
        QFETCH(bool, readerFails);
        const QString controller = QStringLiteral("/sys/fs/cgroup/pids");
#if UNDER_THREAD_SANITIZER
        QSKIP("the race detector starts a thread of its own in the child, after it was counted");
#endif
        if (::geteuid() != 0) QSKIP("a pids cgroup needs root here (RLIMIT_NPROC does not bind root either)");
        if (!QFile::exists(controller + QStringLiteral("/cgroup.procs"))) QSKIP("no pids cgroup (v1) controller here");
        const QString group = controller + QStringLiteral("/kestrune-file-job-%1-%2").arg(::getpid()).arg(spare);
        if (!QDir().mkdir(group)) QSKIP("cannot make a pids cgroup here");
        auto writeTo = [&](const char* file, const QByteArray& value) {
            QFile f(group + QLatin1Char('/') + QLatin1String(file));
            return f.open(QIODevice::WriteOnly) && f.write(value) == value.size() && f.flush();
        };

        const QByteArray p = path("cgroup.bin");
        const QByteArray bytes = Pattern(3 * 1048576 + 7, 4);
        QVERIFY(testfiles::WriteFile(QFile::decodeName(p), bytes));
        int in[2], out[2];
        QCOMPARE(::pipe(in), 0);
        QCOMPARE(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(FILE_JOB_CHILD), const_cast<char*>(p.constData()), nullptr};
        pid_t child = -1;
        const int rc = posix_spawn(&child, FILE_JOB_CHILD, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        QCOMPARE(rc, 0);

        QByteArray output;
        auto readLine = [&] {
            char c;
            while (::read(out[0], &c, 1) == 1) {
                if (c == '\n') return true;
                output += c;
            }
            return false;
        };
        QVERIFY(readLine());
        QCOMPARE(output, QByteArray("ready"));
        output.clear();
        const int tasks = int(QDir(QStringLiteral("/proc/%1/task").arg(child)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
        QVERIFY(tasks >= 1);
        QVERIFY(writeTo("pids.max", QByteArray::number(tasks + spare)));
        QVERIFY(writeTo("cgroup.procs", QByteArray::number(child)));
        QCOMPARE(::write(in[1], "go\n", 3), ssize_t(3));
        ::close(in[1]);
        readLine();
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        QDir().rmdir(group);

        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("child ended by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
        const QByteArray size = QByteArray::number(bytes.size());
        const QByteArray want = readerFails
                                    ? "None None None " + size
                                    : (Hex(bytes, QCryptographicHash::Md5) + ' ' + Hex(bytes, QCryptographicHash::Sha1) +
                                       ' ' + Crc(bytes) + ' ')
                                              .toLatin1() +
                                          size;
        QCOMPARE(output, want);
    }
};

// Builds a main with a QCoreApplication, which provides the event loop the jobs need but no
// display. The moc output is included below because the class with Q_OBJECT is defined in a source
// file, not in a header.
QTEST_GUILESS_MAIN(FileJobTest)
#include "file_job_test.moc"
