// SPDX-License-Identifier: GPL-3.0-or-later
// The window side of checksum lists: what the command line makes of /CREATE and of
// several names, the blocks and summary a /CREATE leaves in the window, and the box
// menu's 保存为校验列表... through the dialog seams (no real dialog ever opens).
#include "batch_window.h"
#include "create_support.h"
#include "dialogs.h"
#include "filesys.h"
#include "settings.h"
#include "startup.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Mode = StartRequest::Mode;
// QTest::addColumn and QFETCH carry values by metatype, so both enums are declared here; the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(Algorithm)

namespace {



// Upper-case hex, as the window shows it. The list files hold lower case, so comparisons with them
// add toLower().
QString Md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

// One call of the message hook, kept so that a test can check the text and the icon after the
// event loop has run.
struct Message {
    QString text;
    dialogs::MsgIcon icon = dialogs::MsgIcon::None;
};

} // namespace

// The slots run in the order they are declared and share one temporary tree, so a test that writes
// a list into the tree also removes it. Both dialog seams lead back into the members below:
// messages are recorded, and the save dialog is answered from answer_.
class CreateWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // The temporary folder as bytes, without a trailing slash. initTestCase sets it before any
    // _data function runs, so the rows may build paths from it.
    QByteArray w_;
    QList<Message> messages_;
    QStringList offered_; // the paths the save dialog was opened at
    // Empty stands for a cancelled dialog. init() does not reset it, so each test that triggers a
    // save sets it first.
    QString answer_;      // what the save dialog gives back

    QByteArray at(const char* rel) const { return w_ + '/' + rel; }
    // Waiting runs the event loop, so queued work can get through. On a timeout the macro returns
    // from this helper alone: the failure is recorded, but the calling test goes on.
    static void Settle(const BatchWindow& window) { QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 60000); }

    // The box menu as a keyboard opens it.
    static QMenu* OpenBoxMenu(BatchWindow& window) {
        auto* box = window.findChild<QWidget*>(QStringLiteral("txtMain"));
        if (!box) return nullptr;
        // sendEvent delivers before it returns, so the event can live on the stack and the popup
        // is looked up straight after. This relies on the menu being opened without blocking.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Gives null for a null menu as well, so a test can check the menu and the action in one step.
    static QAction* SaveAction(QMenu* menu) { return menu ? menu->findChild<QAction*>(QStringLiteral("saveList")) : nullptr; }

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        w_ = QFile::encodeName(tmp_.path());
        QVERIFY(QDir().mkpath(QFile::decodeName(at("tree/sub"))));
        QVERIFY(WriteFile(at("tree/a.txt"), "abc"));
        QVERIFY(WriteFile(at("tree/sub/b.txt"), "b"));
        QVERIFY(WriteFile(at("one.bin"), "one"));
        QVERIFY(WriteFile(at("two words.bin"), "two"));
        QVERIFY(WriteFile(at("rel.bin"), "rel"));
        // An entry that exists but yields no digest; saveFromBoxMenu counts it as the one
        // unreadable file.
        QVERIFY(::mkfifo(at("fifo").constData(), 0644) == 0);
        // The same folder the tests hand to ResolveStartRequest, and the one the child process in
        // unknownAlgorithm inherits.
        QVERIFY(QDir::setCurrent(tmp_.path()));
        dialogs::SetMessageHook([this](QWidget*, const QString& text, const QString&, dialogs::MsgIcon icon) {
            messages_.append({text, icon});
        });
        dialogs::SetSaveDialogHook([this](QWidget*, const QString&, const QString& start) {
            offered_ << start;
            return answer_;
        });
    }
    // The hooks capture this, so they are taken out before the test object goes away.
    void cleanupTestCase() {
        dialogs::SetMessageHook({});
        dialogs::SetSaveDialogHook({});
    }
    void init() {
        ToolSettings = {};
        ToolSettings.easyMode = true;
        messages_.clear();
        offered_.clear();
    }

    // Each argument that names an entry is taken whole; anything else keeps the joined
    // reading, so /CREATE and the path in one argument work too.
    void startRequests_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Algorithm>("algorithm");
        QTest::addColumn<QByteArrayList>("paths");
        const QByteArray w = w_ + '/';
        QTest::newRow("/CREATE folder") << QByteArrayList{"/CREATE", w + "tree"} << Mode::Create << Algorithm::MD5
                                        << QByteArrayList{w + "tree"};
        QTest::newRow("/create:sha256, lower case") << QByteArrayList{"/create:sha256", w + "one.bin"} << Mode::Create
                                                    << Algorithm::SHA256 << QByteArrayList{w + "one.bin"};
        QTest::newRow("/Create:SHA-512 by its tag") << QByteArrayList{"/Create:SHA-512", w + "one.bin"} << Mode::Create
                                                    << Algorithm::SHA512 << QByteArrayList{w + "one.bin"};
        // Relative names are resolved against the folder passed in: "rel.bin" becomes w +
        // "rel.bin". The order of the arguments is kept.
        QTest::newRow("/CREATE:CRC32, several, relative")
            << QByteArrayList{"/CREATE:CRC32", "rel.bin", w + "two words.bin", "tree"} << Mode::Create << Algorithm::CRC32
            << QByteArrayList{w + "rel.bin", w + "two words.bin", w + "tree"};
        QTest::newRow("/CREATE and the path in one argument")
            << QByteArrayList{"/CREATE " + w + "two words.bin"} << Mode::Create << Algorithm::MD5
            << QByteArrayList{w + "two words.bin"};
        QTest::newRow("/CREATE:SHA1 and a quoted path in one argument")
            << QByteArrayList{"/CREATE:SHA1 \"" + w + "two words.bin\""} << Mode::Create << Algorithm::SHA1
            << QByteArrayList{w + "two words.bin"};
        // "two" does not exist by itself, so the arguments are joined with a blank, and "two" and
        // "words.bin" give the existing "two words.bin".
        QTest::newRow("a name that is not there joins the rest")
            << QByteArrayList{"/CREATE", w + "two", "words.bin"} << Mode::Create << Algorithm::MD5
            << QByteArrayList{w + "two words.bin"};
        QTest::newRow("several names") << QByteArrayList{w + "one.bin", "tree", w + "two words.bin"} << Mode::Files
                                       << Algorithm::MD5 << QByteArrayList{w + "one.bin", w + "tree", w + "two words.bin"};
        // Without /CREATE the joined reading is a plain File request, which leaves the paths list
        // empty.
        QTest::newRow("several, one missing: joined") << QByteArrayList{w + "two", "words.bin"} << Mode::File
                                                      << Algorithm::MD5 << QByteArrayList{};
        // With nothing to list, the switch does not make a Create request, and no error is set
        // either.
        QTest::newRow("/CREATE alone") << QByteArrayList{"/CREATE"} << Mode::File << Algorithm::MD5 << QByteArrayList{};
    }
    void startRequests() {
        QFETCH(QByteArrayList, args);
        QFETCH(QByteArrayList, paths);
        const StartRequest request = ResolveStartRequest(args, w_);
        QTEST(request.mode, "mode");
        QVERIFY(request.error.isEmpty());
        // The MD5 in the Files and File rows merely fills the column; it is not compared.
        if (request.mode == Mode::Create) QTEST(request.algorithm, "algorithm");
        QByteArrayList got;
        for (const QString& p : request.paths) got << NativePath(p);
        QCOMPARE(got, paths);
    }

    void unknownAlgorithm_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::newRow("separate") << QByteArrayList{"/CREATE:BLAKE2", w_ + "/one.bin"};
        QTest::newRow("joined") << QByteArrayList{"/create:sha3 " + w_ + "/one.bin"};
    }
    void unknownAlgorithm() {
        QFETCH(QByteArrayList, args);
        const StartRequest request = ResolveStartRequest(args, w_);
        QVERIFY2(request.error.contains(QStringLiteral("unknown algorithm")), qPrintable(request.error));
        // The real program says so on stderr and exits with status 2, without a window.
        QProcess p;
        QStringList texts;
        for (const QByteArray& a : args) texts << QFile::decodeName(a);
        p.start(QStringLiteral(PINDLOW_BIN), texts);
        // Has to come before the exit code and stderr are read; it also returns false if the
        // program could not be started.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("unknown algorithm"));
    }

    // Several names open one window with their blocks in order, a folder's files as a drop
    // gives them.
    void severalNamesOneWindow() {
        BatchWindow window;
        // The folder gives a.txt but not sub/b.txt: unlike /CREATE, this does not go into
        // subfolders.
        StartWindow(window, ResolveStartRequest({at("two words.bin"), at("tree"), at("one.bin")}, w_));
        Settle(window);
        QCOMPARE(window.results(), Md5("two") + QStringLiteral("  3字节  two words.bin\r\n") + Md5("abc") +
                                       QStringLiteral("  3字节  a.txt\r\n") + Md5("one") + QStringLiteral("  3字节  one.bin\r\n"));
    }

    // /CREATE in the window: the blocks, then the summary; the list is on disk.
    void createInWindow() {
        BatchWindow window;
        StartWindow(window, ResolveStartRequest({"/CREATE", at("tree")}, w_));
        Settle(window);
        // The window shows the bare name b.txt, while the list below has sub/b.txt, relative to
        // the list's own folder.
        QCOMPARE(window.results(), Md5("abc") + QStringLiteral("  3字节  a.txt\r\n") + Md5("b") +
                                       QStringLiteral("  1字节  b.txt\r\n已生成校验列表: ") + QFile::decodeName(at("tree/MD5SUMS")) +
                                       QStringLiteral(" (2 个文件)\r\n"));
        QCOMPARE(ReadFile(at("tree/MD5SUMS")), Md5("abc").toLower().toLatin1() + "  a.txt\n" + Md5("b").toLower().toLatin1() +
                                                   "  sub/b.txt\n");
        QVERIFY(::unlink(at("tree/MD5SUMS").constData()) == 0);
    }

    // 保存为校验列表...: offered once something is hashed, starting at MD5SUMS in the first
    // file's folder; the list holds the files in the order shown, failures left out and
    // counted in the message. A cancel writes nothing; a failure says why.
    void saveFromBoxMenu() {
        BatchWindow window;
        window.load();
        QMenu* empty = OpenBoxMenu(window);
        QVERIFY(SaveAction(empty));
        QVERIFY(!SaveAction(empty)->isEnabled());
        // Closed so that the next OpenBoxMenu finds its own popup as the active one.
        empty->close();

        // This also writes tree/MD5SUMS, which is why the end of the test removes two lists.
        window.addCreate({QFile::decodeName(at("tree"))}, Algorithm::MD5);
        Settle(window);
        window.addEntries({QFile::decodeName(at("one.bin")), QFile::decodeName(at("fifo"))});
        Settle(window);

        answer_.clear(); // cancelled
        QAction* save = SaveAction(OpenBoxMenu(window));
        QVERIFY(save && save->isEnabled());
        save->trigger();
        QCOMPARE(offered_, QStringList{QFile::decodeName(at("tree/MD5SUMS"))});
        // Gives a late message the chance to arrive before the check that there is none.
        QTest::qWait(50);
        QVERIFY(messages_.isEmpty());

        answer_ = QFile::decodeName(at("tree/saved.md5"));
        SaveAction(OpenBoxMenu(window))->trigger();
        // The save finishes after trigger() has returned, so its message is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, 30000);
        // Four files are in the box: a.txt, sub/b.txt and one.bin make the 3 written, the FIFO the
        // 1 left out. That one turns the icon into a warning.
        QCOMPARE(messages_.first().text, QStringLiteral("已保存校验列表: %1 (3 个文件, 未写入无法读取的文件 1 个)").arg(answer_));
        QCOMPARE(messages_.first().icon, dialogs::MsgIcon::Warning);
        // Files below the list's folder are written relative to it; one.bin lies outside and keeps
        // its absolute path.
        QCOMPARE(ReadFile(at("tree/saved.md5")), Md5("abc").toLower().toLatin1() + "  a.txt\n" + Md5("b").toLower().toLatin1() +
                                                     "  sub/b.txt\n" + Md5("one").toLower().toLatin1() + "  " + at("one.bin") + "\n");

        // An existing folder as the target makes the write fail with a known reason.
        answer_ = QFile::decodeName(at("tree/sub"));
        SaveAction(OpenBoxMenu(window))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 2, 30000);
        QCOMPARE(messages_.last().text, QStringLiteral("无法写入校验列表: %1 (已有同名的文件夹)").arg(answer_));

        // 清除 forgets them with the box.
        window.clearResults();
        QVERIFY(!SaveAction(OpenBoxMenu(window))->isEnabled());
        QVERIFY(::unlink(at("tree/saved.md5").constData()) == 0);
        QVERIFY(::unlink(at("tree/MD5SUMS").constData()) == 0);
    }

    // Closing the window while a save runs abandons it: no message, no stray file.
    void closeDuringSave() {
        // On the heap, so the test can destroy it in the middle of a save.
        auto* window = new BatchWindow;
        window->load();
        window->addCreate({QFile::decodeName(at("tree"))}, Algorithm::SHA256);
        Settle(*window);
        answer_ = QFile::decodeName(at("closing.sha256"));
        SaveAction(OpenBoxMenu(*window))->trigger();
        // No event loop turn is asked for between the trigger and this, so the window goes before
        // it could report a finished save.
        delete window;
        QTest::qWait(100);
        QVERIFY(messages_.isEmpty());
        QDir dir(tmp_.path());
        // Hidden is needed for names that begin with a dot, which a plain listing leaves out.
        QVERIFY(dir.entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tmp")).isEmpty());
        // The save may or may not have got as far as this file, so the result of the removal is
        // not checked.
        QFile::remove(answer_);
        QFile::remove(QFile::decodeName(at("tree/SHA256SUMS")));
    }
};

// Supplies main() with the QApplication that the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(CreateWindowTest)
#include "create_window_test.moc"
