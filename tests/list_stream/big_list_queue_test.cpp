// SPDX-License-Identifier: GPL-3.0-or-later
// Pindlow's /CHECK of a list past 16 MiB through the request queue: every block in list
// order and the summary, with the peak memory of the process bounded far below what
// holding the list would take; a cancel in the middle of it; and lists that cannot be
// verified, which keep their one-line texts.
#include "batch_queue.h"
#include "test_files.h"
#include "thread_count.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr blocktext::Form kBrief{true, false};
constexpr int kEntries = 400000;

QByteArray Md5Hex(const QByteArray& content) {
    return QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper();
}

using testfiles::WriteFile;

// A value in kB from /proc/self/status.
qint64 StatusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Linux's clear_refs 5: the peak resident size starts again from the present one.
bool ResetPeak() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}

// Compares the blocks as they come with the brief line each entry should give, keeping
// none of them.
struct Checker {
    QStringList lines; // one cycle of entries
    QString summary;
    qint64 entries = 0;
    qint64 total = 0;
    bool summarySeen = false;
    QString wrong; // the first line that is not the one expected
    void take(const QString& blocks) {
        qsizetype at = 0;
        while (at < blocks.size()) {
            const qsizetype end = blocks.indexOf(kCrLf, at);
            const QStringView line = QStringView(blocks).mid(at, end < 0 ? -1 : end + 2 - at);
            at = end < 0 ? blocks.size() : end + 2;
            if (!wrong.isEmpty()) continue;
            if (entries < total) {
                if (line != lines[entries % lines.size()])
                    wrong = QStringLiteral("entry %1: %2").arg(entries).arg(line.toString());
                ++entries;
            } else if (!summarySeen && line == summary) {
                summarySeen = true;
            } else {
                wrong = QStringLiteral("after the entries: ") + line.toString();
            }
        }
    }
};

} // namespace

class BigListQueueTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString dir_, list_;
    QStringList cycle_;

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        dir_ = tmp_.path();
        QVERIFY(QDir(dir_).mkpath(QStringLiteral("d")));
        // Five files listed over and over: three that match, one changed, one removed.
        const QStringList names{"d/same-0.txt", "d/same-1.txt", "d/same-2.txt", "d/changed.txt", "d/gone.txt"};
        QByteArrayList lines;
        for (const QString& name : names) {
            const QByteArray content = name.toUtf8();
            QVERIFY(WriteFile(dir_ + "/" + name, content));
            lines << Md5Hex(content).toLower() + "  " + name.toUtf8() + "\n";
        }
        QVERIFY(WriteFile(dir_ + "/d/changed.txt", "changed since"));
        QVERIFY(QFile::remove(dir_ + "/d/gone.txt"));
        for (int i = 0; i < 3; ++i)
            cycle_ << QStringLiteral("正确      ") + QString::fromLatin1(Md5Hex(names[i].toUtf8())) + "  " + names[i] + kCrLf;
        cycle_ << QStringLiteral("错误      ") + QString::fromLatin1(Md5Hex("changed since")) + "  " + names[3] + kCrLf;
        cycle_ << QStringLiteral("无法读取  ") + blocktext::kFailedDigest + "  " + names[4] + kCrLf;

        list_ = dir_ + "/MD5SUMS";
        QFile list(list_);
        QVERIFY(list.open(QIODevice::WriteOnly));
        QByteArray piece;
        for (int i = 0; i < kEntries; ++i) {
            piece += lines[i % 5];
            if (piece.size() > (1 << 20)) {
                QCOMPARE(list.write(piece), piece.size());
                piece.clear();
            }
        }
        QCOMPARE(list.write(piece), piece.size());
        list.close();
        QVERIFY(QFileInfo(list_).size() > kMaxChecksumListBytes);
    }

    // Every block in list order, then the summary; the process's peak stays within a few
    // tens of MiB of where it began (the list's entries alone, held whole, take more than
    // 60 MiB; the blocks here are compared as they come and dropped).
    void verifiesListPast16MiBInBoundedMemory() {
        if (!ResetPeak()) QSKIP("/proc/self/clear_refs cannot be written: no way to take the peak from here");
        const qint64 before = StatusKiB("VmRSS:");
        QVERIFY(before > 0);
        Checker checker;
        checker.lines = cycle_;
        checker.total = kEntries;
        checker.summary = QStringLiteral("校验完成: 正确 240000 个, 错误 80000 个, 无法读取 80000 个") + kCrLf;
        {
            BatchQueue queue;
            connect(&queue, &BatchQueue::blocksReady, this, [&](const QString& blocks) { checker.take(blocks); });
            queue.addCheckList(QFile::encodeName(list_), kBrief);
            QTRY_VERIFY_WITH_TIMEOUT(!queue.pending(), 240000);
        }
        const qint64 peak = StatusKiB("VmHWM:");
        QVERIFY2(checker.wrong.isEmpty(), qPrintable(checker.wrong));
        QCOMPARE(checker.entries, qint64(kEntries));
        QVERIFY(checker.summarySeen);
        qInfo("peak RSS %lld KiB, %lld KiB above the start", peak, peak - before);
        QVERIFY2(peak - before < 40 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(peak - before)));
    }

    // A cancel in the middle of the list: at once, nothing after it, the queue gone at
    // once, and every thread of the job, the list's reader too, ended soon after.
    void cancelMidList() {
        const int threadsBefore = ThreadCount();
        qint64 blocks = 0;
        auto queue = std::make_unique<BatchQueue>();
        connect(queue.get(), &BatchQueue::blocksReady, this,
                [&](const QString& text) { blocks += text.count(kCrLf); });
        queue->addCheckList(QFile::encodeName(list_), kBrief);
        QTRY_VERIFY_WITH_TIMEOUT(blocks >= 5000, 60000);
        QVERIFY(queue->pending());
        QElapsedTimer clock;
        clock.start();
        queue->cancel();
        QVERIFY2(clock.elapsed() < 50, qPrintable(QStringLiteral("cancel took %1 ms").arg(clock.elapsed())));
        const qint64 shown = blocks;
        QTest::qWait(100);
        QCOMPARE(blocks, shown);
        QVERIFY(shown < kEntries);
        clock.restart();
        queue.reset();
        QVERIFY2(clock.elapsed() < 300, qPrintable(QStringLiteral("teardown took %1 ms").arg(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(ThreadCount() <= threadsBefore, 5000);
    }

    // What cannot be verified keeps its one line, whatever its size.
    void listProblems_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QString unreadable = QStringLiteral("无法读取校验列表: ");
        const QString none = QStringLiteral("校验列表中没有可校验的条目: ");
        QTest::newRow("missing") << "missing" << unreadable;
        QTest::newRow("a folder") << "folder" << unreadable;
        QTest::newRow("a FIFO") << "fifo" << unreadable;
        QTest::newRow("a device") << "device" << unreadable;
        QTest::newRow("40 MiB without a line break") << "sparse" << none;
        QTest::newRow("only comments") << "comments" << none;
    }
    void listProblems() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        const QString path = dir_ + "/problem-" + kind + ".md5";
        const QByteArray native = QFile::encodeName(path);
        if (kind == "folder") QVERIFY(QDir().mkpath(path));
        if (kind == "fifo") QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        if (kind == "device") QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        if (kind == "sparse") QVERIFY(WriteFile(path, "") && ::truncate(native.constData(), 40 << 20) == 0);
        if (kind == "comments") QVERIFY(WriteFile(path, "# nothing\n\n; here\n"));
        BatchQueue queue;
        QString out;
        connect(&queue, &BatchQueue::blocksReady, this, [&](const QString& blocks) { out += blocks; });
        queue.addCheckList(native, kBrief);
        QTRY_VERIFY_WITH_TIMEOUT(!queue.pending(), 30000);
        QCOMPARE(out, text + path + kCrLf);
    }
};

QTEST_GUILESS_MAIN(BigListQueueTest)
#include "big_list_queue_test.moc"
