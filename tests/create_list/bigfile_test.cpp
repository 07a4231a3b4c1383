// SPDX-License-Identifier: GPL-3.0-or-later
// A 6 GiB sparse file in a tree listed by pindlow /CREATE: its block gives the whole size,
// md5sum -c and the queue's own check read its line as correct. Kept apart: each of the
// three reads takes seconds.
#include "batch_queue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The cast has to come before the shift: 6 << 30 is 6442450944, more than a 32-bit int holds.
constexpr qint64 kSize = qint64(6) << 30;

// Turns the event loop until the queue is idle or four minutes have passed; on a timeout it
// returns the text so far, so the caller's comparison fails. Blocks emitted before the connect are
// missed, so call it right after adding work.
QString Run(BatchQueue& queue) {
    QString text;
    QObject::connect(&queue, &BatchQueue::blocksReady, &queue, [&text](const QString& b) { text += b; });
    QElapsedTimer t;
    t.start();
    while (queue.pending() && t.elapsed() < 240000) QTest::qWait(20);
    return text;
}
} // namespace

class BigFileTest : public QObject {
    Q_OBJECT
private slots:
    void sparseSixGiB() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString dir = tmp.path() + QStringLiteral("/big tree");
        // The scope closes both files, flushing the buffered "abc" before the queue reads it.
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
        {
            QFile f(dir + QStringLiteral("/sub/sparse 6 GiB.img"));
            // Growing by resize writes no data; the hole reads back as zeros.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(kSize));
            QFile small(dir + QStringLiteral("/small"));
            QVERIFY(small.open(QIODevice::WriteOnly) && small.write("abc") == 3);
        }
        BatchQueue queue;
        queue.addCreate({QFile::encodeName(dir)}, Algorithm::MD5, {true, true});
        const QString text = Run(queue);
        // Expects 6442450944; a size cut to 32 unsigned bits would show 2147483648.
        QVERIFY2(text.contains(QStringLiteral("  %1字节  sparse 6 GiB.img\r\n").arg(kSize)), qPrintable(text));
        // The bracket closes right after the count, so a note of unreadable files would fail this
        // too.
        QVERIFY2(text.endsWith(QStringLiteral("(2 个文件)\r\n")), qPrintable(text));
        QFile list(dir + QStringLiteral("/MD5SUMS"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QByteArray lines = list.readAll();
        // "small" sorts before "sub/", as m precedes u, so the big file's line is last.
        QVERIFY2(lines.endsWith("  sub/sparse 6 GiB.img\n"), lines.constData());

        QProcess check;
        // The list's names are relative to this folder.
        check.setWorkingDirectory(dir);
        check.start(QStringLiteral("md5sum"), {QStringLiteral("-c"), QStringLiteral("MD5SUMS")});
        QVERIFY(check.waitForFinished(240000));
        QCOMPARE(check.exitCode(), 0);
        QCOMPARE(check.readAllStandardOutput(), QByteArray("small: OK\nsub/sparse 6 GiB.img: OK\n"));

        BatchQueue verify;
        verify.addCheckList(QFile::encodeName(dir + QStringLiteral("/MD5SUMS")), {true, true});
        QVERIFY(Run(verify).endsWith(QStringLiteral("校验完成: 正确 2 个, 错误 0 个, 无法读取 0 个\r\n")));
    }
};

QTEST_GUILESS_MAIN(BigFileTest)
#include "bigfile_test.moc"
