// SPDX-License-Identifier: GPL-3.0-or-later
// pindlow /CHECK LIST with a signed list beside it: the block's "签名: " line, just before
// the summary. The keys are made with the real gpg in a temporary GNUPGHOME.
#include "gpg_keys.h"
#include "test_files.h"

#include "batch_queue.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gpgtest;

namespace {

// Builds small signed MD5 lists in fresh folders, runs each through a BatchQueue and compares the
// text it emits with the expected signature line. makeCase writes and signs a list, CheckList
// collects the queue's blocks and their timing, and the tests look at the lines counted from the
// end. The gpg home is shared through the GNUPGHOME environment variable, so initTestCase must set
// it before a list is checked, and a test that changes it must put it back.
QByteArray Md5(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex(); }

enum class Kind { Valid, Uncertified, Bad, Unknown, ClearSigned, OutsideClearText, None };

// Times are milliseconds since just before the list was queued; firstBlockAt stays -1 if no block
// came.
struct Run {
    QStringList lines;
    qint64 firstBlockAt = -1, doneAt = -1;
};

Run CheckList(const QString& list) {
    BatchQueue queue;
    Run run;
    QString all;
    QElapsedTimer t;
    t.start();
    QObject::connect(&queue, &BatchQueue::blocksReady, [&](const QString& blocks) {
        if (run.firstBlockAt < 0) run.firstBlockAt = t.elapsed();
        all += blocks;
    });
    queue.addCheckList(QFile::encodeName(list), {});
    // qWait runs the event loop, so queued signals can arrive while this waits. After 20 s the
    // loop gives up, leaving doneAt at 20000 or more, which line() rejects.
    QDeadlineTimer deadline(20000);
    while (queue.pending() && !deadline.hasExpired()) QTest::qWait(5);
    run.doneAt = t.elapsed();
    // Text ending in "\r\n" splits into a last empty string: "s\r\nt\r\n" gives "s", "t", "". So
    // the summary is at size - 2 and the line before it at size - 3.
    run.lines = all.split(QStringLiteral("\r\n"));
    return run;
}

} // namespace

class SignatureCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    Keyrings keys_;
    // Numbers the case folders, so a signature file left by one case never lies beside the list of
    // another.
    int folders_ = 0;

    QString makeCase(Kind kind) {
        const QString folder = dir_.filePath(QStringLiteral("case%1").arg(++folders_));
        QDir().mkpath(folder);
        testfiles::WriteFile(folder + "/a.bin", "alpha\n");
        testfiles::WriteFile(folder + "/b.bin", "beta\n");
        const QString list = folder + "/MD5SUMS";
        const QByteArray a = Md5("alpha\n") + "  a.bin\n", b = Md5("beta\n") + "  b.bin\n";
        switch (kind) {
        case Kind::None: testfiles::WriteFile(list, a + b); break;
        case Kind::Valid: testfiles::WriteFile(list, a + b); SignDetached(keys_.home, keys_.alice, list, list + ".gpg"); break;
        case Kind::Uncertified: testfiles::WriteFile(list, a + b); SignDetached(keys_.bobHome, keys_.bob, list, list + ".sign"); break;
        case Kind::Unknown: testfiles::WriteFile(list, a + b); SignDetached(keys_.other, keys_.mallory, list, list + ".sig"); break;
        case Kind::Bad:
            testfiles::WriteFile(list, a + b);
            SignDetached(keys_.home, keys_.alice, list, list + ".asc");
            // Must follow the signing, so that the signature covers the old text. Cutting the last
            // two characters and adding "X\n" turns "b.bin" into "b.biX"; the digests stay as they
            // were.
            testfiles::WriteFile(list, a + b.left(b.size() - 2) + "X\n");
            break;
        case Kind::ClearSigned:
            testfiles::WriteFile(folder + "/in", a + b);
            ClearSign(keys_.home, keys_.alice, folder + "/in", list);
            break;
        case Kind::OutsideClearText:
            testfiles::WriteFile(folder + "/in", a);
            ClearSign(keys_.home, keys_.alice, folder + "/in", list);
            // Appends b.bin's entry behind the finished signature block, leaving the signed text
            // itself intact.
            testfiles::WriteFile(list, Read(list) + b);
            break;
        }
        return list;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(keys_.make(dir_));
        qputenv("GNUPGHOME", QFile::encodeName(keys_.home));
    }

    void line_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("line"); // {A}, {B}, {M}: the keys' short fingerprints
        QTest::newRow("detached .gpg") << int(Kind::Valid) << "签名: 有效 (Alice <alice@example.org>, 指纹 {A})";
        QTest::newRow("detached .sign, not certified")
            << int(Kind::Uncertified) << "签名: 有效 (Bob <bob@example.org>, 指纹 {B}; 密钥未经认证)";
        QTest::newRow("changed after signing") << int(Kind::Bad) << "签名: 无效: 列表在签名后被修改";
        QTest::newRow("unknown key") << int(Kind::Unknown)
                                     << "签名: 未知密钥 {M}, 可用 gpg --import 或 gpg --recv-keys 导入";
        QTest::newRow("clear-signed") << int(Kind::ClearSigned) << "签名: 有效 (Alice <alice@example.org>, 指纹 {A})";
        // A line added after the signed text is no entry: what is verified is all signed.
        QTest::newRow("entry after the clear-signed text")
            << int(Kind::OutsideClearText) << "签名: 有效 (Alice <alice@example.org>, 指纹 {A})";
        QTest::newRow("no signature") << int(Kind::None) << "";
    }
    void line() {
        QFETCH(int, kind);
        QFETCH(QString, line);
        line = keys_.fill(line);
        const Run run = CheckList(makeCase(Kind(kind)));
        QVERIFY(run.doneAt < 20000);
        // Guards the lookup at size - 3 below.
        QVERIFY(run.lines.size() >= 3);
        const QString summary = run.lines.value(run.lines.size() - 2);
        QVERIFY2(summary.startsWith(QStringLiteral("校验完成: ")), qPrintable(summary));
        QCOMPARE(run.lines.count(summary), 1);
        const QString before = run.lines.value(run.lines.size() - 3);
        if (line.isEmpty()) {
            QVERIFY2(!before.startsWith(QStringLiteral("签名")), qPrintable(before));
            // Without a signature the word may not occur anywhere in the output, not just before
            // the summary.
            QVERIFY(!run.lines.join('\n').contains(QStringLiteral("签名")));
        } else {
            QCOMPARE(before, line);
        }
    }

    // gpg blocked on its keyring (a FIFO as pubring.kbx): every entry's block comes at
    // once, the signature's line after the bound.
    void stuckKeyring() {
        const QString stuck = MakeHome(dir_, "stuck");
        const QByteArray fifo = QFile::encodeName(stuck + "/pubring.kbx");
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        qputenv("GNUPGHOME", QFile::encodeName(stuck));
        const Run run = CheckList(makeCase(Kind::Valid));
        // Restored ahead of the checks: a failing QVERIFY returns at once and would leave later
        // tests with the stuck home.
        qputenv("GNUPGHOME", QFile::encodeName(keys_.home));
        // Opening a FIFO to write with O_NONBLOCK fails when nobody is reading it, hence the test
        // of fd.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); // lets the blocked gpg go
        if (fd >= 0) ::close(fd);
        QVERIFY2(run.firstBlockAt >= 0 && run.firstBlockAt < 3000, qPrintable(QString::number(run.firstBlockAt)));
        // The lower limit shows that the queue did wait for gpg; the upper one that it finished
        // while the FIFO still had no writer.
        QVERIFY2(run.doneAt >= 4900 && run.doneAt < 9000, qPrintable(QString::number(run.doneAt)));
        QCOMPARE(run.lines.value(run.lines.size() - 3), QStringLiteral("签名: 无法验证"));
    }
};

QTEST_MAIN(SignatureCheckTest)
#include "signature_check_test.moc"
