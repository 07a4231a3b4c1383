// SPDX-License-Identifier: GPL-3.0-or-later
// The batch tool's request queue without any window: the order its blocks come out in
// across drops, opened files, the start's file and list checks; when it says it is busy;
// that what is ready comes out at once; dropped names opened by their bytes; and that a
// cancelled queue says nothing more and goes at once, whatever is still being hashed.
#include "batch_queue.h"
#include "../support/byte_named_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kAbc = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
const QString kEmpty = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
const QString kFailed = QStringLiteral("无法获取这个文件的MD5值。       ");
constexpr blocktext::Form kBrief{true, false};
constexpr blocktext::Form kLong{false, false};
constexpr blocktext::Form kBriefLower{true, true};

// By the bytes: QFile would take a name that is not UTF-8 for another.
using bytefiles::WriteFile;

bool MakeSparse(const QByteArray& path, qint64 size) {
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

QString Md5Hex(const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
}

// A drop as a file manager makes it: the names' bytes percent-encoded in file URLs.
std::unique_ptr<QMimeData> Drop(const QByteArrayList& paths) {
    auto data = std::make_unique<QMimeData>();
    QByteArray list;
    for (const QByteArray& p : paths) list += "file://" + p.toPercentEncoding("/") + "\r\n";
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

// Holds the workers that reach it until opened (or a minute has passed, so that a failing
// test cannot hang).
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> reached{0};
    void wait() {
        ++reached;
        for (int i = 0; i < 60000 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// Everything a queue emits, in order.
struct Recorder {
    QStringList emissions;  // each blocksReady
    QList<bool> busy;       // each busyChanged
    QString textWhenIdle;   // all blocks so far when busy went off
    bool pendingWhenIdle = true;
    explicit Recorder(BatchQueue& queue) {
        QObject::connect(&queue, &BatchQueue::blocksReady, &queue,
                         [this](const QByteArray& b) { emissions << QString::fromUtf8(b); });
        QObject::connect(&queue, &BatchQueue::busyChanged, &queue, [this, &queue](bool on) {
            busy << on;
            if (on) return;
            textWhenIdle = text();
            pendingWhenIdle = queue.pending();
        });
    }
    QString text() const { return emissions.join(QString()); }
    int count() const { return int(emissions.size() + busy.size()); }
};

// The queue's workers stop at held until the gate opens, and count what they hash.
void HoldAt(BatchQueue& queue, Gate& gate, const QByteArray& held, std::atomic<int>& hashed) {
    queue.setBeforeHash([&gate, held, &hashed](const QByteArray& path) {
        if (path == held) gate.wait();
        ++hashed;
    });
}

} // namespace

class BatchQueueTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QByteArray dir_;

    QByteArray at(const char* name) const { return dir_ + '/' + name; }
    QString shown(const char* name) const { return QFile::decodeName(at(name)); }
    static void Settle(const BatchQueue& queue) { QTRY_VERIFY_WITH_TIMEOUT(!queue.pending(), 30000); }

    // Each kind of request over files of its own; returns the blocks it gives.
    QString add(BatchQueue& queue, const QString& kind) {
        if (kind == "drop") {
            const auto drop = Drop({at("dropped"), at("d-empty"), at("not-there")});
            queue.addDrop(drop.get(), kBrief);
            return kAbc + QStringLiteral("  3字节  in.txt") + kCrLf + kEmpty + QStringLiteral("  0字节  d-empty") + kCrLf;
        }
        if (kind == "open") {
            queue.addFiles({at("o-abc"), at("o-none")}, kLong);
            return shown("o-abc") + kCrLf + kAbc + QStringLiteral("\r\n文件大小 3字节\r\n") + shown("o-none") + kCrLf +
                   kFailed + QStringLiteral("\r\n文件大小 无法获取文件大小。\r\n");
        }
        if (kind == "file") {
            queue.addFile(at("f-abc"), kBrief);
            return kAbc + QStringLiteral("  3字节  f-abc") + kCrLf;
        }
        queue.addCheckList(at("sums.md5"), kBriefLower);
        return QStringLiteral("正确      ") + kAbc.toLower() + QStringLiteral("  c-a.txt") + kCrLf +
               QStringLiteral("错误      ") + Md5Hex("changed").toLower() + QStringLiteral("  c-b.txt") + kCrLf +
               QStringLiteral("无法读取  ") + kFailed + QStringLiteral("  c-gone.txt") + kCrLf +
               QStringLiteral("校验完成: 正确 1 个, 错误 1 个, 无法读取 1 个") + kCrLf;
    }
    // The first file the pool hashes for a kind of request; none for a list.
    QByteArray firstFileOf(const QString& kind) const {
        if (kind == "drop") return at("dropped/in.txt");
        if (kind == "open") return at("o-abc");
        if (kind == "file") return at("f-abc");
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        dir_ = QFile::encodeName(tmp_.path());
        QVERIFY(QDir().mkpath(shown("dropped")));
        QVERIFY(WriteFile(at("dropped/in.txt"), "abc"));
        QVERIFY(WriteFile(at("d-empty"), ""));
        QVERIFY(WriteFile(at("o-abc"), "abc"));
        QVERIFY(WriteFile(at("f-abc"), "abc"));
        QVERIFY(WriteFile(at("c-a.txt"), "abc"));
        QVERIFY(WriteFile(at("c-b.txt"), "changed"));
        QVERIFY(WriteFile(at("sums.md5"), (Md5Hex("abc") + "  c-a.txt\n" + Md5Hex("before") + "  c-b.txt\n" +
                                           Md5Hex("gone") + "  c-gone.txt\n")
                                              .toLatin1()));
        QVERIFY(QDir().mkpath(shown("empty-folder")));
    }

    // Whichever request comes first is held at its first hash; nothing may come out
    // before it, the others' work done meanwhile. Then everything comes in request order,
    // each request in the form it came with.
    void requestOrder_data() {
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("drop, open, check, file") << QStringList{"drop", "open", "check", "file"};
        QTest::newRow("check, drop, file, open") << QStringList{"check", "drop", "file", "open"};
        QTest::newRow("open, check, drop") << QStringList{"open", "check", "drop"};
        QTest::newRow("file, check, open, drop") << QStringList{"file", "check", "open", "drop"};
    }
    void requestOrder() {
        QFETCH(QStringList, kinds);
        Gate gate;
        const QByteArray gated = firstFileOf(kinds.first());
        std::atomic<bool> firstCheck{kinds.first() == "check"};
        BatchQueue queue;
        const auto release = qScopeGuard([&] { gate.open = true; }); // before the queue waits for its workers
        Recorder recorder(queue);
        queue.setBeforeHash([&](const QByteArray& path) {
            if (path == gated) gate.wait();
        });
        listverify::VerifyOptions options;
        options.beforeHash = [&](std::size_t i) {
            if (i == 0 && firstCheck.exchange(false)) gate.wait();
        };
        queue.setVerifyOptions(options);
        QString expected;
        for (const QString& kind : kinds) expected += add(queue, kind);
        QTRY_COMPARE(gate.reached.load(), 1);
        QTest::qWait(200); // the others' hashes are done meanwhile
        QVERIFY(queue.pending());
        QCOMPARE(recorder.emissions, QStringList());
        gate.open = true;
        Settle(queue);
        QCOMPARE(recorder.text(), expected);
        QCOMPARE(recorder.busy, QList<bool>({true, false}));
    }

    // Busy turns on with the first request that counts and off once the last block of the
    // last one is out, and only then; the start's file and a drop without files do not count.
    void busyOnAndOff_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("busyAfter"); // right after the steps, before any work is done
        QTest::addColumn<int>("blockLines");
        QTest::newRow("the start's file") << QStringList{"file"} << false << 1;
        QTest::newRow("a drop") << QStringList{"drop"} << true << 2;
        QTest::newRow("a text drop is no request") << QStringList{"text"} << false << 0;
        QTest::newRow("an empty folder") << QStringList{"empty folder"} << true << 0;
        QTest::newRow("a list that is not there") << QStringList{"missing list"} << true << 1;
        QTest::newRow("file, then drop, check and open") << QStringList{"file", "drop", "check", "open"} << true << 13;
        QTest::newRow("text drop, then open") << QStringList{"text", "open"} << true << 6;
    }
    void busyOnAndOff() {
        QFETCH(QStringList, steps);
        QFETCH(bool, busyAfter);
        QFETCH(int, blockLines);
        BatchQueue queue;
        Recorder recorder(queue);
        for (const QString& step : steps) {
            if (step == "text") {
                QMimeData text;
                text.setText(shown("o-abc"));
                queue.addDrop(&text, kBrief);
            } else if (step == "empty folder") {
                const auto drop = Drop({at("empty-folder")});
                queue.addDrop(drop.get(), kBrief);
            } else if (step == "missing list") {
                queue.addCheckList(at("none.md5"), kBrief);
            } else {
                add(queue, step);
            }
        }
        QCOMPARE(queue.busy(), busyAfter);
        QCOMPARE(recorder.busy, busyAfter ? QList<bool>{true} : QList<bool>{});
        const bool anyWork = blockLines > 0 || busyAfter;
        QCOMPARE(queue.pending(), anyWork);
        Settle(queue);
        QTest::qWait(20); // nothing more follows
        QCOMPARE(recorder.busy, busyAfter ? QList<bool>({true, false}) : QList<bool>{});
        QVERIFY(!queue.busy());
        QCOMPARE(int(recorder.text().count(kCrLf)), blockLines);
        if (busyAfter) {
            QCOMPARE(recorder.textWhenIdle, recorder.text());
            QVERIFY(!recorder.pendingWhenIdle);
        }
        if (steps == QStringList{"missing list"})
            QCOMPARE(recorder.text(), QStringLiteral("无法读取校验列表: ") + shown("none.md5") + kCrLf);
    }

    // What became ready while the first request was held comes out in one piece once it
    // is done: 60 opened files and a whole verification behind one held file.
    void readyBlocksComeOutTogether() {
        for (int i = 0; i < 60; ++i) QVERIFY(WriteFile(at("many-") + QByteArray::number(i), "abc"));
        Gate gate;
        std::atomic<int> hashed{0}, verified{0};
        BatchQueue queue;
        const auto release = qScopeGuard([&] { gate.open = true; });
        Recorder recorder(queue);
        HoldAt(queue, gate, at("f-abc"), hashed);
        listverify::VerifyOptions options;
        options.beforeHash = [&](std::size_t) { ++verified; };
        queue.setVerifyOptions(options);
        queue.addFile(at("f-abc"), kBrief);
        QByteArrayList many;
        for (int i = 0; i < 60; ++i) many << at("many-") + QByteArray::number(i);
        queue.addFiles(many, kBrief);
        const QString check = add(queue, "check");
        QTRY_COMPARE(hashed.load(), 60);
        QTRY_COMPARE(verified.load(), 3);
        QTest::qWait(200); // the verification reports and is collected meanwhile
        QCOMPARE(recorder.count(), 1); // busy on, nothing else
        gate.open = true;
        // The queue's thread does not look until the held file is surely done.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Settle(queue);
        QCOMPARE(recorder.emissions.size(), 1);
        QString expected = kAbc + QStringLiteral("  3字节  f-abc") + kCrLf;
        for (int i = 0; i < 60; ++i) expected += kAbc + QStringLiteral("  3字节  many-%1").arg(i) + kCrLf;
        QCOMPARE(recorder.text(), expected + check);
        QCOMPARE(recorder.busy, QList<bool>({true, false}));
    }

    // Ten thousand blocks ready at once come out in pieces of at most kCollectMax, each
    // through the event loop, so that a window can answer between them; whole and in order.
    void bigBatchComesInPieces() {
        constexpr int kFiles = 10000;
        Gate gate;
        std::atomic<int> hashed{0};
        BatchQueue queue;
        const auto release = qScopeGuard([&] { gate.open = true; });
        Recorder recorder(queue);
        HoldAt(queue, gate, at("f-abc"), hashed);
        QByteArrayList files(kFiles, at("o-abc"));
        files.prepend(at("f-abc"));
        queue.addFiles(files, kBrief);
        QTRY_COMPARE_WITH_TIMEOUT(hashed.load(), kFiles, 30000); // all but the held one
        int ticks = 0;
        QList<int> ticksAt;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        connect(&queue, &BatchQueue::blocksReady, this, [&] { ticksAt << ticks; });
        ticker.start(0);
        gate.open = true;
        Settle(queue);
        QVERIFY2(recorder.emissions.size() >= kFiles / int(BatchQueue::kCollectMax), qPrintable(QString::number(recorder.emissions.size())));
        for (int i = 0; i < recorder.emissions.size(); ++i) {
            QVERIFY(recorder.emissions.at(i).count(kCrLf) <= qsizetype(BatchQueue::kCollectMax));
            if (i > 0) QVERIFY2(ticksAt.at(i) > ticksAt.at(i - 1), "the event loop ran between two pieces");
        }
        const QString one = kAbc + QStringLiteral("  3字节  o-abc") + kCrLf;
        QString expected = kAbc + QStringLiteral("  3字节  f-abc") + kCrLf;
        expected.reserve(expected.size() + kFiles * one.size());
        for (int i = 0; i < kFiles; ++i) expected += one;
        QCOMPARE(recorder.text(), expected);
        QCOMPARE(recorder.busy, QList<bool>({true, false}));
    }

    // Names are opened by the bytes they were dropped as, folder entries too, and shown
    // only in the block: a name that is not UTF-8, the UTF-8 form of a lone surrogate (the
    // very unit a text path uses for a stray byte), and a line break.
    void droppedNamesStayBytes_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf\uFFFD");
        QTest::newRow("encoded surrogate") << QByteArray("s\xed\xb2\x80") << QStringLiteral("s\uFFFD\uFFFD\uFFFD");
        QTest::newRow("escape-looking text") << QByteArray("\xef\xbf\xbd") << QStringLiteral("\uFFFD");
        QTest::newRow("line break") << QByteArray("two\nlines") << QStringLiteral("two?lines");
    }
    void droppedNamesStayBytes() {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        static int made = 0;
        const QByteArray folder = at("bytes-") + QByteArray::number(++made);
        QVERIFY(::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST);
        const QByteArray path = folder + '/' + name;
        const auto remove = qScopeGuard([&] { // by the bytes, which QDir cannot do
            ::unlink(path.constData());
            ::unlink((folder + "/other").constData());
            ::rmdir(folder.constData());
        });
        QVERIFY(WriteFile(path, "abc"));
        QVERIFY(WriteFile(folder + "/other", "xyz")); // a look-alike name would give this one
        BatchQueue queue;
        Recorder recorder(queue);
        const auto file = Drop({path});
        queue.addDrop(file.get(), kLong);
        const auto whole = Drop({folder});
        queue.addDrop(whole.get(), kBrief);
        Settle(queue);
        const QString lines = recorder.text();
        QVERIFY2(lines.startsWith(QFile::decodeName(folder) + u'/' + shown + kCrLf + kAbc +
                                  QStringLiteral("\r\n文件大小 3字节\r\n")),
                 qPrintable(lines));
        QVERIFY2(lines.contains(kAbc + QStringLiteral("  3字节  ") + shown + kCrLf), qPrintable(lines));
        QCOMPARE(int(lines.count(kCrLf)), 3 + 2);
    }

    // cancel() returns at once with work queued, being hashed or read; nothing is emitted
    // after it though work still finishes, later requests are dropped, and the queue then
    // goes within 0.3 s. A list reader stuck on a hung mount is not waited for.
    void cancelWithQueuedWork_data() {
        QTest::addColumn<QString>("work");
        QTest::newRow("small files finishing after the cancel") << "small";
        QTest::newRow("a 6 GiB file being hashed, more queued") << "big";
        QTest::newRow("a folder of 6 GiB files") << "folder";
        QTest::newRow("a 6 GiB list entry being hashed") << "list entry";
        QTest::newRow("a list being read") << "list read";
    }
    void cancelWithQueuedWork() {
        QFETCH(QString, work);
        const QByteArray big = at("big");
        QVERIFY(QDir().mkpath(shown("big")));
        for (int i = 0; i < 3; ++i) QVERIFY(MakeSparse(big + "/" + QByteArray::number(i) + ".img", qint64(6) << 30));
        QVERIFY(WriteFile(at("big.md5"), QByteArray(32, '0') + "  big/0.img\n" + QByteArray(32, '0') + "  big/1.img\n"));
        Gate gate;
        std::atomic<bool> started{false};
        auto reading = std::make_shared<std::atomic<bool>>(false);
        auto readerDone = std::make_shared<std::atomic<bool>>(false);

        auto queue = std::make_unique<BatchQueue>();
        const auto release = qScopeGuard([&] { gate.open = true; });
        Recorder recorder(*queue);
        queue->setBeforeHash([&](const QByteArray& path) {
            started = true;
            if (work == "small" && path == at("f-abc")) gate.wait();
        });
        listverify::VerifyOptions options;
        options.beforeHash = [&](std::size_t) { started = true; };
        queue->setVerifyOptions(options);
        if (work == "list read") {
            // Captures nothing of the test's frame: it outlives the queue.
            queue->setListReader([reading, readerDone](const std::string& path) {
                *reading = true;
                for (int i = 0; i < 10000 && *reading; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ChecksumListFile file = ReadChecksumList(path);
                *readerDone = true;
                return file;
            });
        }

        if (work == "small") {
            queue->addFiles({at("f-abc"), at("o-abc")}, kBrief);
            add(*queue, "drop");
        } else if (work == "big") {
            queue->addFiles({big + "/0.img", at("o-abc")}, kBrief);
            add(*queue, "file");
        } else if (work == "folder") {
            const auto drop = Drop({big});
            queue->addDrop(drop.get(), kBrief);
        } else {
            queue->addCheckList(at("big.md5"), kBrief);
            add(*queue, "open");
        }
        if (work == "list read") QTRY_VERIFY(reading->load());
        else QTRY_VERIFY(started.load());
        QTest::qWait(50);
        QVERIFY(queue->pending());
        const int before = recorder.count();

        QElapsedTimer clock;
        clock.start();
        queue->cancel();
        QVERIFY2(clock.elapsed() < 50, qPrintable(QStringLiteral("cancel took %1 ms").arg(clock.elapsed())));
        QVERIFY(!queue->pending());
        QVERIFY(!queue->busy());
        gate.open = true; // the held file and those behind it finish now
        queue->addFile(at("f-abc"), kBrief);
        QTest::qWait(300);
        QCOMPARE(recorder.count(), before);

        clock.restart();
        queue.reset();
        QVERIFY2(clock.elapsed() < 300, qPrintable(QStringLiteral("teardown took %1 ms").arg(clock.elapsed())));
        if (work == "list read") {
            *reading = false; // the reader ends now and finds nobody to tell
            QTRY_VERIFY(readerDone->load());
            QTest::qWait(20);
        }
        QDir(shown("big")).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(BatchQueueTest)
#include "batch_queue_test.moc"
