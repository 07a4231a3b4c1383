// SPDX-License-Identifier: GPL-3.0-or-later
// pindlow /CHECK LIST: what the start makes of the switch, and the window verifying a
// list written by the real md5sum and sha256sum --tag: one block per entry in list order,
// the summary line, and its place among the other requests.
#include "batch_window.h"
#include "dialogs.h"
#include "filesys.h"
#include "settings.h"
#include "startup.h"
#include "thread_start.h"
#include "../support/test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

using Mode = StartRequest::Mode;
// Test data cells are stored by meta type, so the enum is declared to Qt before resolve_data()
// adds a column of it. The macro specialises a Qt template and so stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Mode)

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The trailing blanks belong to the text: eleven double-width characters take 22 columns, the
// letters MD5 three, and seven blanks bring it to 32, the width of a digest in hex.
const QString kFailedMd5 = QStringLiteral("无法获取这个文件的MD5值。       ");

using testfiles::FileList;
using testfiles::WriteFile;

QString Md5Hex(const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
}

// Runs a coreutils tool in folder and writes what it prints to listPath.
bool WriteListWith(const QString& folder, const QString& program, const QStringList& args, const QString& listPath) {
    // The names in args are relative and the tool runs inside folder, so the list it prints names
    // its files relative to that folder.
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(program, args);
    // waitForFinished() is also false when the program could not be started, so a machine without
    // the tool fails here instead of leaving an empty list. exitCode() means something only after
    // a normal exit, hence the order.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return false;
    return WriteFile(listPath, tool.readAllStandardOutput());
}

// A worker hook that holds every hash until released (or a minute has passed, so that a
// failing test cannot hang).
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> reached{false};
    void wait() {
        // Set before the waiting starts, so a test that sees it knows the worker has got to the
        // hook and is held there.
        reached = true;
        for (int i = 0; i < 60000 && !open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

// initTestCase() builds the folder, the two lists and the extra copies once, and the tests share
// them; settings, window and dialog hook are reset around each test. A test therefore removes any
// big file it makes and leaves the listed files as they are.
class CheckListTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString dir_;
    // The folder as file-system bytes, the form ResolveStartRequest() takes its arguments and
    // working folder in; dir_ is the same folder as text.
    QByteArray work_;
    QString oldCwd_;
    QString md5List_, tagList_, small_;
    std::unique_ptr<BatchWindow> window_;

    BatchWindow* Window() {
        window_ = std::make_unique<BatchWindow>();
        window_->load();
        return window_.get();
    }
    // The macro runs the event loop while it polls, which lets the workers' results reach the
    // window. On a timeout it records the failure and returns from this helper, not from the test
    // that called it.
    void Settle() { QTRY_VERIFY_WITH_TIMEOUT(!window_->busy(), 30000); }

    // The list's three entries with the settings' form: a match, a changed file and a
    // removed one; the MD5 lines only for an MD5 list.
    static QString Expected(bool md5, bool easy, bool lower) {
        struct Row {
            const char* name;
            QString word, digest;
        };
        // The second digest is that of the new content: the block shows what was computed from the
        // file, not the value in the list.
        const Row rows[] = {{"a.txt", QStringLiteral("正确"), Md5Hex("abc")},
                            {"b c.txt", QStringLiteral("错误"), Md5Hex("changed")},
                            {"gone.txt", QStringLiteral("无法读取"), kFailedMd5}};
        QString text;
        for (const Row& row : rows) {
            // The failure text is exempt from lower case, which would turn its MD5 into md5.
            const QString digest = row.digest == kFailedMd5 || !lower ? row.digest : row.digest.toLower();
            const QString name = QString::fromUtf8(row.name);
            if (easy) {
                // A Chinese character fills two columns, so the padding brings the word to ten: 正确
                // is 4 columns and gets 6 blanks, 无法读取 is 8 and gets 2.
                text += row.word + QString(10 - 2 * int(row.word.size()), u' ');
                if (md5) text += digest + QStringLiteral("  ");
                text += name + kCrLf;
            } else {
                text += name + kCrLf;
                if (md5) text += digest + kCrLf;
                text += QStringLiteral("校验结果 ") + row.word + kCrLf;
            }
        }
        return text + QStringLiteral("校验完成: 正确 1 个, 错误 1 个, 无法读取 1 个") + kCrLf;
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        dir_ = tmp_.path();
        work_ = QFile::encodeName(dir_);
        QVERIFY(WriteFile(dir_ + "/a.txt", "abc"));
        QVERIFY(WriteFile(dir_ + "/b c.txt", "before"));
        QVERIFY(WriteFile(dir_ + "/gone.txt", "gone"));
        const QStringList files{"a.txt", "b c.txt", "gone.txt"};
        md5List_ = dir_ + QStringLiteral("/say \"hi\" sums.md5");
        tagList_ = dir_ + QStringLiteral("/tagged.txt");
        QVERIFY(WriteListWith(dir_, "md5sum", files, md5List_));
        QVERIFY(WriteListWith(dir_, "sha256sum", QStringList{"--tag"} + files, tagList_));
        // This has to follow the two list runs: they recorded the digests of the old contents, so
        // the change makes the second entry a mismatch and the removal makes the third unreadable.
        // Done earlier, md5sum would fail on the absent file and the mismatch would be lost.
        QVERIFY(WriteFile(dir_ + "/b c.txt", "changed"));
        QVERIFY(QFile::remove(dir_ + "/gone.txt"));
        small_ = dir_ + QStringLiteral("/小.txt");
        QVERIFY(WriteFile(small_, "abc"));
        // Copies under names that resolve_data() asks for: one with a leading blank, one with a
        // blank inside and one without an extension.
        for (const char* name : {" lead.md5", "a b.md5", "MD5SUMS"}) QVERIFY(QFile::copy(md5List_, dir_ + "/" + name));
        oldCwd_ = QDir::currentPath();
        // The current folder and work_ now name the same place. cleanupTestCase() moves back out
        // before tmp_ is destroyed and its folder removed.
        QVERIFY(QDir::setCurrent(dir_));
    }
    void cleanupTestCase() { QDir::setCurrent(oldCwd_); }
    void init() { ToolSettings = {}; }
    void cleanup() {
        window_.reset();
        dialogs::SetFileDialogHook({});
    }

    void resolve_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QByteArray>("path");
        const QByteArray w = work_ + '/';
        QTest::newRow("/CHECK, then a name with quotes and blanks")
            << QByteArrayList{"/CHECK", w + "say \"hi\" sums.md5"} << Mode::Check << w + "say \"hi\" sums.md5";
        QTest::newRow("/check, then a relative name with a leading blank")
            << QByteArrayList{"/check", " lead.md5"} << Mode::Check << w + " lead.md5";
        QTest::newRow("/Check as the file managers pass it")
            << QByteArrayList{"/Check", w + "MD5SUMS"} << Mode::Check << w + "MD5SUMS";
        QTest::newRow("/CHECK inside one argument") << QByteArrayList{"/CHECK " + w + "a b.md5"} << Mode::Check
                                                    << w + "a b.md5";
        QTest::newRow("/cHeCk, then a path quoted by hand")
            << QByteArrayList{"/cHeCk", "\"" + w + "a b.md5\""} << Mode::Check << w + "a b.md5";
        // The two arguments after the switch are put together again with one blank, so a and b.md5
        // give a b.md5.
        QTest::newRow("/CHECK, then a path split at its blank")
            << QByteArrayList{"/CHECK", w + "a", "b.md5"} << Mode::Check << w + "a b.md5";
        // A list that does not exist still resolves to Check; the complaint comes later, from the
        // window, as the missing row of listProblem() shows.
        QTest::newRow("/CHECK, then a name that is not there")
            << QByteArrayList{"/CHECK", w + "none.md5"} << Mode::Check << w + "none.md5";
        // Without a path the switch loses its meaning, and its text comes back as it stands, not
        // joined to the working folder.
        QTest::newRow("/CHECK alone is a file name") << QByteArrayList{"/CHECK"} << Mode::File << QByteArray("/CHECK");
    }
    void resolve() {
        QFETCH(QByteArrayList, args);
        QFETCH(QByteArray, path);
        const StartRequest request = ResolveStartRequest(args, work_);
        QTEST(request.mode, "mode");
        QCOMPARE(NativePath(request.path), path);
    }

    // The form and case are those of the request's time, whatever is chosen meanwhile.
    void verifiesList_data() {
        QTest::addColumn<bool>("md5");
        QTest::addColumn<bool>("easy");
        QTest::addColumn<bool>("lower");
        QTest::newRow("md5sum, long") << true << false << false;
        QTest::newRow("md5sum, long, lower case") << true << false << true;
        QTest::newRow("md5sum, brief") << true << true << false;
        QTest::newRow("md5sum, brief, lower case") << true << true << true;
        QTest::newRow("sha256sum --tag, long") << false << false << false;
        QTest::newRow("sha256sum --tag, brief") << false << true << false;
    }
    void verifiesList() {
        QFETCH(bool, md5);
        QFETCH(bool, easy);
        QFETCH(bool, lower);
        ToolSettings.easyMode = easy;
        ToolSettings.lowerMd5 = lower;
        window_ = std::make_unique<BatchWindow>();
        StartWindow(*window_, ResolveStartRequest({"/CHECK", QFile::encodeName(md5 ? md5List_ : tagList_)}, work_));
        QCOMPARE(window_->windowTitle(), BatchWindow::busyCaption());
        // Both settings are flipped while the list is in work. With easy true and lower false, for
        // instance, they now say long and lower case, and the result must still be brief and upper
        // case.
        ToolSettings.easyMode = !easy;
        ToolSettings.lowerMd5 = !lower;
        Settle();
        QCOMPARE(window_->results(), Expected(md5, easy, lower));
        QCOMPARE(window_->windowTitle(), BatchWindow::baseCaption());
    }

    void listProblem_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << QByteArray("missing.md5") << false << QByteArray()
                                 << QStringLiteral("无法读取校验列表: ");
        QTest::newRow("a folder") << QByteArray("folder.md5") << true << QByteArray("/")
                                  << QStringLiteral("无法读取校验列表: ");
        QTest::newRow("empty") << QByteArray("empty.md5") << true << QByteArray()
                               << QStringLiteral("校验列表中没有可校验的条目: ");
        QTest::newRow("only comments") << QByteArray("comments.md5") << true << QByteArray("# none\n\n")
                                       << QStringLiteral("校验列表中没有可校验的条目: ");
    }
    void listProblem() {
        QFETCH(QByteArray, name);
        QFETCH(bool, create);
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        const QString path = dir_ + "/" + QString::fromUtf8(name);
        // A content of / is the table's mark for a folder; other content, even an empty one, is
        // written to a file.
        if (create && content == "/") QVERIFY(QDir().mkpath(path));
        else if (create) QVERIFY(WriteFile(path, content));
        BatchWindow* w = Window();
        // One argument: the fallback reading, which also takes a name that is not there.
        StartWindow(*w, ResolveStartRequest({"/CHECK " + QFile::encodeName(path)}, work_));
        Settle();
        QCOMPARE(w->results(), text + path + kCrLf);
        QCOMPARE(w->windowTitle(), BatchWindow::baseCaption());
    }

    void notStarted() {
        BatchWindow* w = Window();
        const ThreadStartRefusal noThreads([](int) { return true; });
        w->addCheckList(md5List_);
        Settle();
        QCOMPARE(w->results(), QStringLiteral("无法开始校验: ") + md5List_ + kCrLf);
        QCOMPARE(w->windowTitle(), BatchWindow::baseCaption());
    }

    // Requests keep their order: what comes during a verification follows its summary,
    // and a verification after a running batch follows the batch's blocks.
    void requestOrder_data() {
        QTest::addColumn<QString>("during");
        QTest::newRow("drop during a verification") << "drop";
        QTest::newRow("open during a verification") << "open";
        QTest::newRow("verification during a batch") << "batch";
    }
    void requestOrder() {
        QFETCH(QString, during);
        ToolSettings.easyMode = true;
        const QString smallBlock = Md5Hex("abc") + QStringLiteral("  3字节  小.txt") + kCrLf;
        BatchWindow* w = Window();
        if (during == "batch") {
            const QString big = dir_ + QStringLiteral("/大.img");
            {
                QFile f(big);
                QVERIFY(f.open(QIODevice::WriteOnly));
                QVERIFY(f.resize(qint64(384) << 20)); // sparse: quick to make, a while to hash
            }
            const auto removeBig = qScopeGuard([&] { QFile::remove(big); });
            const auto drop = FileList({big});
            w->addDrop(drop.get());
            w->addCheckList(md5List_);
            Settle();
            // A sparse file reads as zeros, so the expected digest comes from 384 blocks of one
            // MiB of them; 384 × 1048576 is the 402653184 in the block.
            QCryptographicHash zeros(QCryptographicHash::Md5);
            const QByteArray mebibyte(1 << 20, '\0');
            for (int i = 0; i < 384; ++i) zeros.addData(mebibyte);
            const QString bigBlock = QString::fromLatin1(zeros.result().toHex().toUpper()) +
                                     QStringLiteral("  402653184字节  大.img") + kCrLf;
            QCOMPARE(w->results(), bigBlock + Expected(true, true, false));
            return;
        }
        Gate gate;
        // Opens the gate on every way out, so a check that fails early does not leave the worker
        // held for the rest of the minute.
        const auto release = qScopeGuard([&] { gate.open = true; });
        listverify::VerifyOptions options;
        options.beforeHash = [&gate](std::size_t) { gate.wait(); };
        w->setVerifyOptions(options);
        w->addCheckList(md5List_);
        // From here it is certain that the verification is under way and stopped before a hash, so
        // the second request arrives during it.
        QTRY_VERIFY(gate.reached.load());
        if (during == "drop") {
            const auto drop = FileList({small_});
            w->addDrop(drop.get());
        } else {
            dialogs::SetFileDialogHook([&](QWidget*, const QString&, const QString&, bool) { return QStringList{small_}; });
            w->openFiles();
        }
        QTest::qWait(300); // ample for the small file's hash, which must wait all the same
        QCOMPARE(w->results(), QString());
        QCOMPARE(w->windowTitle(), BatchWindow::busyCaption());
        gate.open = true;
        Settle();
        QCOMPARE(w->results(), Expected(true, true, false) + smallBlock);
        QCOMPARE(w->windowTitle(), BatchWindow::baseCaption());
    }

    // Closing the window while the list is read or a 6 GiB file is hashed: it and its
    // workers are gone within 0.3 s, and nothing arrives for it afterwards.
    void closeDuringVerification_data() {
        QTest::addColumn<bool>("hashing");
        QTest::newRow("while the list is read") << false;
        QTest::newRow("while a 6 GiB file is hashed") << true;
    }
    void closeDuringVerification() {
        QFETCH(bool, hashing);
        const QString big = dir_ + QStringLiteral("/六.img");
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(6) << 30));
        }
        const auto removeBig = qScopeGuard([&] { QFile::remove(big); });
        const QString list = dir_ + QStringLiteral("/big.md5");
        QVERIFY(WriteFile(list, QByteArray(32, '0') + "  六.img\n"));
        BatchWindow* w = Window();
        // Turns null when the window is destroyed, which is how the test sees that the close has
        // deleted it. window_ gives up ownership below so that it is not deleted twice.
        QPointer<BatchWindow> alive(w);
        w->setAttribute(Qt::WA_DeleteOnClose);
        (void)window_.release(); // the close deletes it
        std::atomic<bool> started{false};
        listverify::VerifyOptions options;
        options.beforeHash = [&started](std::size_t) { started = true; };
        w->setVerifyOptions(options);
        w->addCheckList(list);
        if (hashing) {
            QTRY_VERIFY(started.load());
            // beforeHash runs ahead of the hash, so this gives the reading time to get going; the
            // check after it makes sure that the close does not come after the hash has ended.
            QTest::qWait(100);
            QVERIFY(alive && alive->busy());
        }
        QElapsedTimer clock;
        clock.start();
        w->close();
        // Waiting up to 2 s lets a slow close be reported with its time by the 300 ms check
        // instead of as a bare timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 2000);
        QVERIFY2(clock.elapsed() < 300, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QTest::qWait(50); // whatever the workers had posted must find nothing to call
    }
};

QTEST_MAIN(CheckListTest)
#include "check_list_test.moc"
