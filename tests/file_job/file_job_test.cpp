// SPDX-License-Identifier: GPL-3.0-or-later
// What the file job reports for a file and how it drives the strip, checked against
// QCryptographicHash, zlib and a stat of the test's own.
#include "file_job.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <spawn.h>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern char** environ;

#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif
#ifndef UNDER_THREAD_SANITIZER
#define UNDER_THREAD_SANITIZER 0
#endif

namespace {

class RecordingSink final : public ProgressSink {
public:
    void SetProgressCaption(const QString& caption) override { log << QStringLiteral("caption:") + caption; }
    void StartProgress(const QString& caption) override { log << QStringLiteral("start:") + caption; }
    void ClearProgress() override { log << QStringLiteral("clear"); }
    void DrawProgress(double fraction) override { log << QStringLiteral("draw:") + QString::number(fraction); }
    void FillProgress() override { log << QStringLiteral("fill"); }
    QString text() const { return log.join(QLatin1Char(' ')); }
    QStringList log;
};

QByteArray Pattern(qint64 n, int seed) {
    QByteArray out(n, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = char(x >> 23);
    }
    return out;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool SetModified(const QByteArray& path, qint64 seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

QString Hex(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm, bool lower = false) {
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
    return lower ? hex : hex.toUpper();
}

QString Crc(const QByteArray& bytes, bool lower = false) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    const QString hex = QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0'));
    return lower ? hex : hex.toUpper();
}

QString Shown(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The times as the test's own look-up of the name gives them.
struct Stat {
    qint64 size = -1;
    QString created = QStringLiteral("None"), modified = QStringLiteral("None");
};

Stat StatOf(const QByteArray& path) {
    struct statx sx {};
    Stat s;
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE | STATX_TYPE, &sx) != 0) return s;
    if (S_ISREG(sx.stx_mode)) s.size = qint64(sx.stx_size);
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
    default: return Algorithm::SHA512;
    }
}

// One job from start to its finished(), with everything it did on the way.
struct Run {
    FileJobResult result;
    int finishedCount = 0;
    QString strip;
    bool runningAfter = true;
};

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
    run.strip = sink.text();
    run.runningAfter = job.isRunning();
    return run;
}

FileJobRequest Request(const QByteArray& path) {
    FileJobRequest r;
    r.path = path;
    return r;
}

// Thread starts count from 0, the reader; the starts whose bit is set fail.
std::atomic<int> starts{0};
std::atomic<unsigned> failing{0};

std::thread FailingStarter(std::function<void()> body) {
    const int n = starts++;
    if (failing.load() & (1u << n)) throw std::system_error(EAGAIN, std::generic_category(), "thread limit");
    return std::thread(std::move(body));
}

} // namespace

class FileJobTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QByteArray path(const char* name) const { return QFile::encodeName(dir_.filePath(QString::fromLatin1(name))); }

    // A file of zeros that takes no disk space.
    QByteArray sparse(const char* name, qint64 size) {
        const QByteArray p = path(name);
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool ok = fd >= 0 && ::ftruncate(fd, size) == 0;
        if (fd >= 0) ::close(fd);
        return ok ? p : QByteArray();
    }

private slots:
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
        QVERIFY(Write(QFile::decodeName(p), bytes));
        QVERIFY(SetModified(p, 1234567890));
        const auto mdAlgorithm = QCryptographicHash::Algorithm(md);
        const auto shaAlgorithm = QCryptographicHash::Algorithm(sha);

        FileJobRequest request = Request(p);
        request.md = HashAlgorithm(mdAlgorithm);
        request.sha = HashAlgorithm(shaAlgorithm);
        request.lowerHash = lower;
        request.mdCaption = AlgorithmName(request.md);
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
    }

    // Only the wanted rows are computed and drawn (a menu change reads for one digest).
    void oneWantedDigest() {
        const QByteArray p = path("one.bin");
        const QByteArray bytes = Pattern(20 * 1048576, 5);
        QVERIFY(Write(QFile::decodeName(p), bytes));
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
        QVERIFY(Write(QFile::decodeName(p), "x"));
        QVERIFY(SetModified(p, -315619200)); // 1960-01-01 00:00 UTC
        const Run run = RunJob(Request(p));
        QCOMPARE(run.result.modified, Shown(-315619200));
    }

    void folder() {
        const Run run = RunJob(Request(QFile::encodeName(dir_.path())));
        QCOMPARE(run.finishedCount, 1);
        QVERIFY(run.result.folder);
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
        QCOMPARE(run.strip, QStringLiteral("start:计算MD5 fill start:计算SHA fill start:计算CRC32 clear"));
    }

    // A FIFO opens without waiting for a writer and is never read: no length, every digest
    // a failed read, but the times its descriptor has.
    void fifo() {
        const QByteArray p = path("fifo");
        QCOMPARE(::mkfifo(p.constData(), 0600), 0);
        const int writer = ::open(p.constData(), O_RDWR | O_NONBLOCK); // a read would now block
        QVERIFY(writer >= 0);
        const Run run = RunJob(Request(p), 10000);
        ::close(writer);
        QCOMPARE(run.finishedCount, 1);
        QCOMPARE(run.result.size, qint64(-1));
        for (const QString& d : run.result.digests) QCOMPARE(d, QStringLiteral("None"));
        QCOMPARE(run.strip, QStringLiteral("start:计算MD5 clear start:计算SHA clear start:计算CRC32 clear"));
        QCOMPARE(run.result.created, StatOf(p).created);
        QCOMPARE(run.result.modified, StatOf(p).modified);
    }

    // In the middle of a 6 GiB file: a cancel ends the job, with finished() and nothing
    // more drawn, well within the 0.3 s a closing window may take.
    void cancelMidRead_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("cancel") << false;
        QTest::newRow("destroy") << true;
    }
    void cancelMidRead() {
        QFETCH(bool, destroy);
        const QByteArray p = sparse("six.bin", qint64(6) << 30);
        if (p.isEmpty()) QSKIP("no room for a sparse file here");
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
        }
        QCOMPARE(sink.log.size(), drawnBefore);
    }

    // A cancel before the job took its first step still gives one finished().
    void cancelAtOnce() {
        const QByteArray p = path("quick.bin");
        QVERIFY(Write(QFile::decodeName(p), Pattern(4 * 1048576, 9)));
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
        QVERIFY(Write(QFile::decodeName(a), longBytes));
        QVERIFY(Write(QFile::decodeName(b), shortBytes));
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

    // A process out of threads: the job still ends with finished(), with every digest when
    // at least the reader could start, and with failed reads when not.
    void threadLimit_data() {
        QTest::addColumn<unsigned>("failingStarts");
        QTest::addColumn<bool>("readerFails");
        QTest::newRow("no reader") << 1u << true;
        QTest::newRow("nothing at all") << ~0u << true;
        QTest::newRow("no workers") << ~1u << false;
        QTest::newRow("no SHA worker") << (1u << 2) << false;
    }
    void threadLimit() {
        QFETCH(unsigned, failingStarts);
        QFETCH(bool, readerFails);
        const QByteArray p = path("limited.bin");
        const QByteArray bytes = Pattern(17 * 1048576, 3);
        QVERIFY(Write(QFile::decodeName(p), bytes));
        starts = 0;
        failing = failingStarts;
        onepass::SetThreadStarter(&FailingStarter);
        const Run run = RunJob(Request(p));
        onepass::SetThreadStarter(nullptr);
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
    }

    // The same under a real limit: a child process in a pids cgroup that lets it start only
    // `spare` more threads runs a job to its end and exits normally.
    void pidsLimit_data() {
        QTest::addColumn<int>("spare");
        QTest::addColumn<bool>("readerFails");
        QTest::newRow("no thread") << 0 << true;
        QTest::newRow("only the reader") << 1 << false;
        QTest::newRow("reader and one worker") << 2 << false;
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
        QVERIFY(Write(QFile::decodeName(p), bytes));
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

QTEST_GUILESS_MAIN(FileJobTest)
#include "file_job_test.moc"
