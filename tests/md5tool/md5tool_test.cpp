// SPDX-License-Identifier: GPL-3.0-or-later
#include "block_texts.h"
#include "dialogs.h"
#include "batch_window.h"
#include "paths.h"
#include "filesys.h"
#include "options_dialog.h"
#include "results_view.h"
#include "settings.h"
#include "startup.h"
#include "clipboard_mode.h"
#include "menu_entries.h"
#include "pindlow_menu.h"
#include "../support/test_files.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QAction>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <dirent.h>
#include <memory>

using Mode = StartRequest::Mode;
// Needed by the mode column of startLine_data(), and by QTEST, which fetches the expected value
// back by its type.
Q_DECLARE_METATYPE(Mode)

namespace {
// The digests of the two contents the tests write most, abc and nothing. Upper case is the form
// shown while lowerMd5 is off; rows for lower case call toLower() on them.
const QString kAbc = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
const QString kEmpty = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");

// As a check of the running test: a file it cannot write fails it.
void WriteFile(const QString& path, const QByteArray& content) {
    // QVERIFY2 returns from the function it stands in, so a failed write is recorded against the
    // running test while the caller goes on with its next line.
    QVERIFY2(testfiles::WriteFile(path, content), qPrintable(path));
}

QString ClipText() { return QGuiApplication::clipboard()->text(); }

// The file that LoadSettings() and SaveSettings() use when called without an argument. Tests
// delete it to start from no store and read it through a QSettings of their own to see what was
// really written.
QString StorePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Pindlow/Pindlow.conf");
}

// Sends the whole drag: enter, move, drop. Returns whether the drop was taken.
bool DragAndDrop(QWidget* target, const QMimeData* data, Qt::DropActions actions) {
    // The events go through sendEvent(), which calls the handler directly, so the target's drop
    // handler has already returned when this function does. Tests rely on that to know what was
    // requested before the event loop ran again.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    // Being accepted is not enough: the target must also settle on copying, even when the source
    // offers a move as well. A target that took the move could make the source delete its files.
    if (enter.dropAction() != Qt::CopyAction) return false;
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted() || move.dropAction() != Qt::CopyAction) return false;
    QDropEvent drop(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// Readdir order, read independently of the code under test.
QStringList ReaddirNames(const QString& folder) {
    // The names come back unsorted and with . and .. among them, so callers filter what they
    // expect. A folder that cannot be opened gives an empty list. The order can be compared with
    // the window's as long as nothing is added to the folder in between.
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) names << QFile::decodeName(e->d_name);
    closedir(dir);
    return names;
}
} // namespace

// The tests share one temporary folder with two small files, and each starts from brief form, a
// known clipboard text and no window. What a test adds to the folder stays until the end unless
// the test removes it, so names are chosen not to collide. Most tests make a window, hand it
// files, wait in Settle() and compare the whole of results().
class Md5ToolTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString dir;
    std::unique_ptr<BatchWindow> window;

    // A new window replaces the previous one, and the member owns it, so the returned pointer
    // holds until cleanup() or the next call. Failing to be exposed is just a warning here; tests
    // that need focus wait for activation themselves.
    BatchWindow* Window() {
        window = std::make_unique<BatchWindow>();
        window->load();
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
        return window.get();
    }
    // Looks a widget up by its object name in the current window and gives null if there is none
    // of that name and type. It goes through the member, so it cannot be used once a test has
    // released the window.
    template <class T> T* Child(const char* name) { return window->findChild<T*>(QLatin1String(name)); }
    // Blocks arrive from the worker threads; wait until every file given is in the box.
    void Settle() { QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), 30000); }

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        dir = tmp.path();
        // The name mixes Chinese characters with a blank, so the many tests that use this file
        // also cover encoding and splitting. Its content is three bytes, hence the 3字节 in the
        // expected blocks.
        WriteFile(dir + QStringLiteral("/校验 文件.txt"), "abc");
        WriteFile(dir + QStringLiteral("/empty"), "");
    }
    void init() {
        ToolSettings = {};
        ToolSettings.easyMode = true;
        // A known text to start from: a test that finds keep afterwards knows that nothing was put
        // on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
    }
    void cleanup() {
        window.reset();
        dialogs::SetFileDialogHook({});
        dialogs::SetMessageHook({});
        // A context menu left open by a failed test would take the mouse and keys of the next one.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    void startLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("path");
        const Mode W = Mode::Window, F = Mode::File, C = Mode::Copy;
        // An empty line, and one of nothing but blanks, ask for the plain window and leave the
        // path empty.
        QTest::newRow("none") << QStringList{} << W << QString();
        QTest::newRow("blanks") << QStringList{QStringLiteral("  ")} << W << QString();
        QTest::newRow("context menu copy") << QStringList{"/Copy", "/p/a b.iso"} << C << "/p/a b.iso";
        QTest::newRow("one quoted arg") << QStringList{"/COPY /p/a b.iso"} << C << "/p/a b.iso";
        QTest::newRow("quotes everywhere") << QStringList{"\"/cOpY\"", "\"/p/a b\""} << C << "/p/a b";
        // One blank ends the switch and the rest is the path, so of two blanks the second becomes
        // the path's first character. copyMode() shows what follows: such a path is not found.
        QTest::newRow("two blanks keep one") << QStringList{"/copy  /p/x"} << C << " /p/x";
        // The switch counts with a blank behind it and at the very start of the line; otherwise,
        // as in this row and the next, the whole line is taken for a file name.
        QTest::newRow("no blank after switch") << QStringList{"/COPY"} << F << "/COPY";
        QTest::newRow("switch not first") << QStringList{"x", "/COPY", "/p"} << F << "x /COPY /p";
        QTest::newRow("plain path") << QStringList{"/p/中文 名.txt"} << F << "/p/中文 名.txt";
        // Trimming is done on the joined line, so the blank before the switch and the one after
        // the path go, while blanks inside would stay.
        QTest::newRow("outer blanks trimmed") << QStringList{" /Copy", "/p/x "} << C << "/p/x";
    }
    void startLine() {
        QFETCH(QStringList, args);
        const StartRequest r = ParseStartLine(JoinArguments(args));
        QTEST(r.mode, "mode");
        QTEST(r.path, "path");
    }

    void settingsRule_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored"); // invalid: key absent
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        // The rows give the rule for a stored value: a number is on unless it is 0, so 2 and -1
        // are on, and true and false are read in either case. For these rows the setting starts
        // out opposite to the result, so a load that did nothing would fail.
        QTest::newRow("0") << "LowerMD5" << QVariant("0") << true << false;
        QTest::newRow("1") << "LowerMD5" << QVariant("1") << false << true;
        QTest::newRow("2") << "CalcMD5" << QVariant("2") << false << true;
        QTest::newRow("-1") << "CopyMD5" << QVariant("-1") << false << true;
        QTest::newRow("true") << "EasyMode" << QVariant("true") << false << true;
        QTest::newRow("FALSE") << "AlwaysOnTop" << QVariant("FALSE") << true << false;
        // Text that is neither number nor truth word leaves the setting as it was, which is why
        // empty text is tried from both sides.
        QTest::newRow("empty keeps on") << "LowerMD5" << QVariant("") << true << true;
        QTest::newRow("empty keeps off") << "EasyMode" << QVariant("") << false << false;
        QTest::newRow("abc keeps") << "CalcMD5" << QVariant("abc") << true << true;
        // An absent key is not the same as an empty one: it brings the default, on for these two
        // and off for CopyMD5, whatever the setting was before.
        QTest::newRow("absent AlwaysOnTop") << "AlwaysOnTop" << QVariant() << false << true;
        QTest::newRow("absent EasyMode") << "EasyMode" << QVariant() << false << true;
        QTest::newRow("absent CopyMD5") << "CopyMD5" << QVariant() << true << false;
    }
    void settingsRule() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(bool, before);
        const QString file = dir + QStringLiteral("/rule.conf");
        QFile::remove(file);
        {
            // The block ends the writer's life before the file is read again: its destructor
            // writes the pending value out. With an invalid variant nothing is set, and the key
            // stays absent.
            QSettings s(file, QSettings::IniFormat);
            if (stored.isValid()) s.setValue(QStringLiteral("Set/") + key, stored);
        }
        const std::pair<const char*, bool ToolSettingsData::*> fields[] = {
            {"AlwaysOnTop", &ToolSettingsData::alwaysOnTop}, {"EasyMode", &ToolSettingsData::easyMode},
            {"LowerMD5", &ToolSettingsData::lowerMd5},       {"CalcMD5", &ToolSettingsData::calcMd5Entry},
            {"CopyMD5", &ToolSettingsData::copyMd5Entry}};
        // All five settings start from the row's value, so the one under test cannot pass by what
        // an earlier row left in it. The loop at the end compares just the field that belongs to
        // key.
        for (const auto& [name, field] : fields) ToolSettings.*field = before;
        QSettings s(file, QSettings::IniFormat);
        LoadSettings(s);
        for (const auto& [name, field] : fields)
            if (key == QLatin1String(name)) QTEST(ToolSettings.*field, "after");
    }

    void settingsDefaultsAndStore() {
        QFile::remove(StorePath());
        ToolSettings = {};
        LoadSettings();
        QVERIFY(ToolSettings.alwaysOnTop && ToolSettings.easyMode);
        QVERIFY(!ToolSettings.lowerMd5 && !ToolSettings.calcMd5Entry && !ToolSettings.copyMd5Entry);
        ToolSettings.lowerMd5 = true;
        SaveSettings();
        // Read as raw text, past LoadSettings(), so the stored form itself is fixed: 1 and 0, not
        // true and false.
        QSettings raw(StorePath(), QSettings::IniFormat);
        QCOMPARE(raw.value("Set/AlwaysOnTop").toString(), QStringLiteral("1"));
        QCOMPARE(raw.value("Set/LowerMD5").toString(), QStringLiteral("1"));
        QCOMPARE(raw.value("Set/CopyMD5").toString(), QStringLiteral("0"));
        // No key at the top level and one group make a sum of 1, so nothing is written outside
        // Set.
        QCOMPARE(raw.childKeys().size() + raw.childGroups().size(), 1);
    }

    void pathPieces_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file") << "/a/b/c.txt" << "c.txt" << "/a/b/c.txt";
        // The last part skips a closing slash, while the shown path keeps it.
        QTest::newRow("trailing slash") << "/a/b/" << "b" << "/a/b/";
        // A name without any slash is shown with its first letter in upper case, and the last
        // part, being taken from the shown path, has it too.
        QTest::newRow("bare name") << "name" << "Name" << "Name";
        // The line break becomes a question mark. Left in, the rest of this name would stand on a
        // line of its own and look like the block of another file.
        QTest::newRow("line break in name") << "/a/x\nD41D  0字节  y" << "x?D41D  0字节  y" << "/a/x?D41D  0字节  y";
    }
    void pathPieces() {
        QFETCH(QString, path);
        QTEST(blocktext::ShownPath(path), "shown");
        QTEST(blocktext::LastPathPart(blocktext::ShownPath(path)), "last");
    }

    void blocks_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("easy");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("block");
        const QString cn = dir + QStringLiteral("/校验 文件.txt");
        const QString missing = dir + QStringLiteral("/没有.txt");
        const QString failed = QStringLiteral("无法获取这个文件的MD5值。       ");
        QTest::newRow("brief") << cn << true << false << kAbc + QStringLiteral("  3字节  校验 文件.txt\r\n");
        // Lower case applies to the digest. The failure text in the last row stays as it is, with
        // MD5 in capitals, although that row asks for lower case as well.
        QTest::newRow("brief lower") << cn << true << true << kAbc.toLower() + QStringLiteral("  3字节  校验 文件.txt\r\n");
        QTest::newRow("long") << cn << false << false << cn + "\r\n" + kAbc + QStringLiteral("\r\n文件大小 3字节\r\n");
        QTest::newRow("brief empty") << dir + "/empty" << true << false << kEmpty + QStringLiteral("  0字节  empty\r\n");
        QTest::newRow("long missing") << missing << false << false
                                      << missing + "\r\n" + failed + QStringLiteral("\r\n文件大小 无法获取文件大小。\r\n");
        QTest::newRow("brief missing lower") << missing << true << true
                                             << failed + QStringLiteral("  无法获取文件大小。  没有.txt\r\n");
    }
    void blocks() {
        QFETCH(QString, file);
        QFETCH(QString, block);
        QFETCH(bool, easy);
        QFETCH(bool, lower);
        ToolSettings.easyMode = easy;
        ToolSettings.lowerMd5 = lower;
        BatchWindow* w = Window();
        w->addFile(file);
        // The same file is given twice on purpose: both requests must give a block, and the second
        // follows the first with nothing between them.
        w->addFile(file);
        Settle();
        QCOMPARE(w->results(), block + block);
        // The box holds plain LF line ends, whereas results() gives CR LF, so the expected text is
        // converted before the two are compared.
        QCOMPARE(Child<ResultsView>("txtMain")->toPlainText(), QString(block + block).replace("\r\n", "\n"));
    }

    // The failure text takes the 32 columns of a digest in the box's font.
    void failureTextAligned() {
        const QFont font = Window()->findChild<ResultsView*>("txtMain")->font();
        QCOMPARE(font.pointSize(), 12);
        // Without a suitable font the widths cannot agree, and the test is skipped. First, though,
        // the loop makes sure that neither named face is installed and two columns wide, since
        // then the box should have been using it.
        if (!TwoColumnCJK(font)) {
            for (const char* name : {"Noto Sans Mono CJK SC", "WenQuanYi Zen Hei Mono"}) {
                QFont f{QString::fromLatin1(name)};
                f.setPointSize(12);
                QVERIFY2(!QFontDatabase::families().contains(QLatin1String(name)) || !TwoColumnCJK(f), name);
            }
            QSKIP("no installed CJK monospaced face is exactly two columns wide");
        }
        const QFontMetricsF fm(font);
        // In such a font eleven wide characters, three letters and seven blanks are 22 + 3 + 7 =
        // 32 columns, as many as the digest's letters and digits. This keeps the size and name
        // columns of brief blocks in line.
        QCOMPARE(fm.horizontalAdvance(blocktext::kFailedDigest), fm.horizontalAdvance(kAbc));
    }

    void appendKeepsViewAtTop() {
        BatchWindow* w = Window();
        auto* box = Child<ResultsView>("txtMain");
        for (int i = 0; i < 80; ++i) w->addFile(dir + "/empty");
        Settle();
        // Checked first because a box that did not overflow would have its bar at 0 in any case,
        // and the next line would prove nothing.
        QVERIFY(box->verticalScrollBar()->maximum() > 0);
        QCOMPARE(box->verticalScrollBar()->value(), 0);
    }

    void folderDrop() {
        const QString folder = dir + QStringLiteral("/拖放");
        QVERIFY(QDir().mkpath(folder + "/sub"));
        WriteFile(folder + "/a.txt", "abc");
        // What the folder holds covers the listing rule: hidden files and links to files are
        // taken, subfolders and links to them are neither listed nor entered, so inner.txt must
        // not turn up.
        WriteFile(folder + "/.hidden", "");
        WriteFile(folder + "/sub/inner.txt", "abc");
        QVERIFY(QFile::link(folder + "/a.txt", folder + "/link.txt"));
        QVERIFY(QFile::link(folder + "/sub", folder + "/sublink"));
        QStringList expected{QStringLiteral("empty")}; // dropped first
        // Entries come in the order the system lists them, not sorted, so the expectation is read
        // from the folder instead of being written down.
        for (const QString& name : ReaddirNames(folder))
            if (name == "a.txt" || name == ".hidden" || name == "link.txt") expected << name;

        BatchWindow* w = Window();
        // Set up after the window has loaded, so it counts just the changes the drop causes: one
        // to the busy caption and one back, for the whole drop and not for each file.
        QSignalSpy titles(w, &QWidget::windowTitleChanged);
        // The last path does not exist and is passed over without a block, unlike a file that
        // exists and cannot be read.
        const auto data = testfiles::FileList({dir + "/empty", folder, dir + "/nothing-here"});
        QVERIFY(DragAndDrop(Child<ResultsView>("txtMain")->viewport(), data.get(), Qt::CopyAction | Qt::MoveAction));
        Settle();
        QStringList names;
        // A brief block is digest, size and name with two blanks between them, so the text from
        // field 2 on is the name, even if it has double blanks of its own.
        for (const QString& line : w->results().split("\r\n", Qt::SkipEmptyParts)) names << line.section("  ", 2);
        QCOMPARE(names, expected);
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles.at(0).at(0).toString(), BatchWindow::busyCaption());
        QCOMPARE(w->windowTitle(), QStringLiteral("文件MD5计算工具 1.0"));
    }

    // Whatever in a dropped folder is not a folder takes the road of a file dropped on its
    // own: a FIFO with no writer, a socket, a device, links to them and a link to nothing
    // each get the failure block, at once; only folders and links to folders get none.
    void folderDropEveryEntryNotAFolder() {
        const QString folder = dir + QStringLiteral("/特殊");
        QVERIFY(QDir().mkpath(folder + "/sub"));
        WriteFile(folder + "/a.txt", "abc");
        const QByteArray fifo = QFile::encodeName(folder + "/fifo");
        // Opening a FIFO for reading in the ordinary way waits for a writer, and none ever comes
        // here, so code that opened it like a file would hang the batch.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        const auto closeSocket = qScopeGuard([sock] { ::close(sock); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray sockPath = QFile::encodeName(folder + "/socket");
        // sun_path is a small fixed array, so a long temporary folder would not fit. The strict
        // comparison leaves room for a closing zero, which the zeroed structure supplies.
        QVERIFY(sockPath.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, sockPath.constData(), std::size_t(sockPath.size()));
        QCOMPARE(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QVERIFY(QFile::link(folder + "/fifo", folder + "/fifo-link"));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder + "/device-link"));
        QVERIFY(QFile::link(folder + "/nowhere", folder + "/dangling"));
        QVERIFY(QFile::link(folder + "/sub", folder + "/sub-link"));

        // The long form puts the full path on a line of its own, so the block of one entry can be
        // turned into that of another by changing that line.
        ToolSettings.easyMode = false;
        BatchWindow* w = Window();
        // The FIFO dropped alone: the failure block every other such entry must match.
        const auto single = testfiles::FileList({folder + "/fifo"});
        QVERIFY(DragAndDrop(w, single.get(), Qt::CopyAction));
        QTRY_VERIFY_WITH_TIMEOUT(!w->busy(), 10000);
        const QString fifoBlock = w->results();
        QCOMPARE(fifoBlock, folder + QStringLiteral("/fifo\r\n无法获取这个文件的MD5值。       \r\n文件大小 无法获取文件大小。\r\n"));
        // Empties the box, so the folder's blocks can be compared as the whole result.
        w->clearResults();

        QString expected;
        // Built from the folder's own listing, less the dots, the subfolder and the link to it.
        // Except for a.txt, each entry gets the FIFO's block with its own path put in.
        for (const QString& name : ReaddirNames(folder)) {
            if (name == "." || name == ".." || name == "sub" || name == "sub-link") continue;
            const QString path = folder + u'/' + name;
            if (name == "a.txt")
                expected += path + "\r\n" + kAbc + QStringLiteral("\r\n文件大小 3字节\r\n");
            else
                expected += QString(fifoBlock).replace(folder + "/fifo\r\n", path + "\r\n");
        }
        QElapsedTimer clock;
        clock.start();
        const auto drop = testfiles::FileList({folder});
        QVERIFY(DragAndDrop(w, drop.get(), Qt::CopyAction));
        QTRY_VERIFY_WITH_TIMEOUT(!w->busy(), 10000);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        // The six are a.txt, fifo, socket, fifo-link, device-link and dangling. The fixed number
        // guards against an expected text that came out too short because the listing failed.
        QCOMPARE(w->results().count(QStringLiteral("\r\n文件大小 ")), 6);
        QCOMPARE(w->results(), expected);
        QDir(folder).removeRecursively();
    }

    // A click on 打开文件... that is already waiting when a folder is dropped is handled
    // after the drop's handler has returned: the drop's blocks come first. A handler that
    // ran the event loop itself would take the click first and append its block before.
    void dropThenOpenKeepRequestOrder() {
        const QString folder = dir + QStringLiteral("/先拖放");
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 300; ++i) WriteFile(folder + QStringLiteral("/%1").arg(i), "abc");
        dialogs::SetFileDialogHook([&](QWidget*, const QString&, const QString&, bool) {
            return QStringList{dir + "/empty"};
        });
        BatchWindow* w = Window();
        // A zero timer waits for the event loop, and the drop below is sent without running one.
        // The click is thus pending before the drop is handled, and can get in first only if the
        // handler runs events.
        QTimer::singleShot(0, Child<QPushButton>("cmdOpen"), &QPushButton::click);
        const auto data = testfiles::FileList({folder});
        QVERIFY(DragAndDrop(Child<ResultsView>("txtMain")->viewport(), data.get(), Qt::CopyAction));
        Settle();
        QStringList lines = w->results().split("\r\n", Qt::SkipEmptyParts);
        // Three hundred files and the one from the dialog. The last line must be the dialog's
        // file, and all those before it must carry the digest of abc.
        QCOMPARE(lines.size(), 301);
        QCOMPARE(lines.last(), kEmpty + QStringLiteral("  0字节  empty"));
        for (int i = 0; i < 300; ++i) QVERIFY2(lines.at(i).startsWith(kAbc), qPrintable(lines.at(i)));
        QDir(folder).removeRecursively();
    }

    // The window closes a few milliseconds after a drop, as a user or the session may: no
    // crash, the window and its workers are gone within 0.3 s though a 6 GiB file (or a
    // folder of them) was being hashed, and nothing arrives for it afterwards.
    void closeRightAfterDrop_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("delayMs");
        // The delays move the close to different moments of the start, from the first turn of the
        // event loop to a few milliseconds into the work.
        for (int delay : {0, 2, 5}) {
            QTest::addRow("file, %d ms", delay) << false << delay;
            QTest::addRow("folder, %d ms", delay) << true << delay;
        }
    }
    void closeRightAfterDrop() {
        QFETCH(bool, folder);
        QFETCH(int, delayMs);
        const QString where = dir + QStringLiteral("/大文件夹");
        QVERIFY(QDir().mkpath(where));
        for (int i = 0; i < 4; ++i) {
            QFile f(where + QStringLiteral("/%1.img").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The files are sparse, so four of 6 GiB are made at once and take next to no disk
            // space, yet reading even one takes far longer than the 300 ms allowed below. The cast
            // keeps the shift out of int, where it would overflow.
            QVERIFY(f.resize(qint64(6) << 30));
        }
        const auto cleanup = qScopeGuard([&] { QDir(where).removeRecursively(); });
        BatchWindow* w = Window();
        QPointer<BatchWindow> alive(w);
        w->setAttribute(Qt::WA_DeleteOnClose);
        (void)window.release(); // the close deletes it
        QElapsedTimer clock;
        // The clock starts inside the handler, so the delay and the drop itself do not count
        // against the 300 ms. The handler runs when the waiting loop below first handles events
        // after the delay.
        QTimer::singleShot(delayMs, w, [&] {
            clock.start();
            w->close();
        });
        const auto data = testfiles::FileList({folder ? where : where + QStringLiteral("/0.img")});
        // The child is looked up through w, because the window member was released above and is
        // null, so Child() cannot be used.
        QVERIFY(DragAndDrop(w->findChild<ResultsView*>("txtMain")->viewport(), data.get(), Qt::CopyAction));
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 2000);
        // The deletion is awaited for up to 2 s but must take less than 0.3 s; the longer wait
        // lets a failure say how long it really took.
        QVERIFY2(clock.elapsed() < 300, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QTest::qWait(50); // whatever the workers had posted must find nothing to call
    }

    // The window keeps running events during a batch; a drop meanwhile queues behind it,
    // and its block follows the running batch's blocks.
    void dropDuringBatchQueuesBehind() {
        const QString big = dir + QStringLiteral("/大.img");
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(384) << 20)); // sparse: fast to make, still a while to hash
        }
        ToolSettings.easyMode = true;
        BatchWindow* w = Window();
        const auto first = testfiles::FileList({big, dir + "/empty"});
        QVERIFY(DragAndDrop(w, first.get(), Qt::CopyAction));
        // The drop handler has returned and the work is still open, which shows that the hashing
        // is not done inside the handler. The second drop therefore meets a running batch.
        QVERIFY(w->busy());
        QCOMPARE(w->windowTitle(), BatchWindow::busyCaption());
        int ticks = 0;
        QTimer ticker;
        // A timer of this thread ticks only while its event loop runs, so a count above zero shows
        // that the window stayed responsive during the hashing.
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(1);
        const auto second = testfiles::FileList({dir + QStringLiteral("/校验 文件.txt")});
        QVERIFY(DragAndDrop(Child<ResultsView>("txtMain")->viewport(), second.get(), Qt::CopyAction));
        Settle();
        QVERIFY2(ticks > 0, "the event loop ran while the files were hashed");
        QStringList names;
        for (const QString& line : w->results().split("\r\n", Qt::SkipEmptyParts)) names << line.section("  ", 2);
        // The small file would be finished long before the big one if it were hashed on its own,
        // so its place at the end shows the queue and not the speed of hashing.
        QCOMPARE(names, (QStringList{QStringLiteral("大.img"), "empty", QStringLiteral("校验 文件.txt")}));
        QCOMPARE(w->windowTitle(), BatchWindow::baseCaption());
        QFile::remove(big);
    }

    // Each block goes in on its own; rewriting the whole text per block would make a
    // folder of 10,000 files take minutes instead of about a second.
    void tenThousandBlocksAppendInLinearTime() {
        const QString folder = dir + QStringLiteral("/many");
        QVERIFY(QDir().mkpath(folder));
        // Empty files keep the hashing cheap, so the time measured is mostly that of listing,
        // queueing and appending.
        for (int i = 0; i < 10000; ++i) WriteFile(folder + QStringLiteral("/%1").arg(i), "");
        ToolSettings.easyMode = true;
        BatchWindow* w = Window();
        QElapsedTimer clock;
        clock.start();
        const auto data = testfiles::FileList({folder});
        QVERIFY(DragAndDrop(w, data.get(), Qt::CopyAction));
        QTRY_VERIFY_WITH_TIMEOUT(!w->busy(), 120000);
        // In brief form a block is one line, so the number of line ends is the number of blocks.
        QCOMPARE(w->results().count(QStringLiteral("\r\n")), 10000);
        // The limit is generous for slow machines and still well below what a full rewrite per
        // block would need. The wait above goes on to 120 s so that a slow run is reported with
        // its time.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QDir(folder).removeRecursively();
    }

    // A name that is not valid UTF-8 (here Latin-1 "café") is listed, dropped and looked up
    // by its bytes, and gets its real digest.
    void namesThatAreNotUtf8() {
        const QByteArray folder = QFile::encodeName(dir) + "/latin1";
        QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
        const QByteArray file = folder + "/caf\xe9";
        {
            // Written with the C library, which takes the bytes as they are; a detour through a
            // QString could change the very name under test.
            FILE* raw = std::fopen(file.constData(), "wb");
            QVERIFY(raw);
            std::fputs("abc", raw);
            std::fclose(raw);
        }
        ToolSettings.easyMode = true;
        ToolSettings.lowerMd5 = false;
        // The byte that is not UTF-8 is shown as the replacement character U+FFFD. That is for
        // display alone: the correct digest and size show that the file was found by its real
        // bytes.
        const QString expected = kAbc + QStringLiteral("  3字节  caf\uFFFD\r\n");

        BatchWindow* w = Window();
        const auto folderDrop = testfiles::FileList({QFile::decodeName(folder)});
        QVERIFY(DragAndDrop(w, folderDrop.get(), Qt::CopyAction));
        Settle();
        QCOMPARE(w->results(), expected);

        // The file itself, as a file manager offers it: percent-encoded bytes in the URL.
        auto fileDrop = std::make_unique<QMimeData>();
        // Percent encoding carries the bytes through the URL: E9 is sent as %E9, while the slashes
        // stay as they are.
        fileDrop->setData(QStringLiteral("text/uri-list"), "file://" + file.toPercentEncoding("/") + "\r\n");
        QVERIFY(DragAndDrop(w, fileDrop.get(), Qt::CopyAction));
        Settle();
        QCOMPARE(w->results(), expected + expected);

        // The same name taken through the start line: it must still be found on disk and turn back
        // into exactly the bytes it came from.
        const StartRequest r = ParseStartLine(JoinArguments({PathFromNative(file)}));
        QCOMPARE(int(r.mode), int(StartRequest::Mode::File));
        QVERIFY(IsExistingFile(r.path));
        QCOMPARE(NativePath(r.path), file);
        QDir(QFile::decodeName(folder)).removeRecursively();
        ::unlink(file.constData());
        ::rmdir(folder.constData());
    }

    // An empty folder appends nothing, but the caption still passes through the busy state,
    // also as the window's very first batch.
    void emptyFolderDrop() {
        const QString folder = dir + QStringLiteral("/空");
        QVERIFY(QDir().mkpath(folder));
        BatchWindow* w = Window();
        QSignalSpy titles(w, &QWidget::windowTitleChanged);
        const auto data = testfiles::FileList({folder});
        QVERIFY(DragAndDrop(w, data.get(), Qt::CopyAction));
        Settle();
        QVERIFY(w->results().isEmpty());
        // Even with no file to hash there is one change to busy and one back, so whoever watches
        // the caption can tell that the drop was handled.
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles.at(0).at(0).toString(), BatchWindow::busyCaption());
        QCOMPARE(w->windowTitle(), BatchWindow::baseCaption());
    }

    void dropsOnEveryTarget_data() {
        QTest::addColumn<QString>("target");
        for (const char* name : {"cmdOpen", "cmdSet", "cmdClear", "cmdCopy", "cmdAbout", "picMain", "BatchWindow"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void dropsOnEveryTarget() {
        QFETCH(QString, target);
        BatchWindow* w = Window();
        // The window itself needs its own case, since findChild() looks among a widget's
        // descendants and not at the widget.
        QWidget* widget = target == "BatchWindow" ? w : w->findChild<QWidget*>(target);
        QVERIFY(widget);
        std::unique_ptr<QSignalSpy> clicks;
        if (auto* button = qobject_cast<QPushButton*>(widget)) clicks = std::make_unique<QSignalSpy>(button, &QPushButton::clicked);
        const auto data = testfiles::FileList({dir + QStringLiteral("/校验 文件.txt")});
        // A source that only moves gets no drop.
        QVERIFY(!DragAndDrop(widget, data.get(), Qt::MoveAction | Qt::LinkAction));
        QVERIFY(w->results().isEmpty());
        QVERIFY(DragAndDrop(widget, data.get(), Qt::CopyAction | Qt::MoveAction));
        Settle();
        QCOMPARE(w->results(), kAbc + QStringLiteral("  3字节  校验 文件.txt\r\n"));
        // A drop on a button must not press it: on cmdClear, for one, a click would wipe results.
        if (clicks) QCOMPARE(clicks->size(), 0);
    }

    void dropWithoutFileList() {
        BatchWindow* w = Window();
        QSignalSpy titles(w, &QWidget::windowTitleChanged);
        QMimeData text;
        // A path given as plain text is not a file list. The drop is accepted all the same, but
        // starts no batch, so the caption does not change.
        text.setText(dir + "/empty");
        QVERIFY(DragAndDrop(w, &text, Qt::CopyAction)); // taken, then ignored
        QVERIFY(w->results().isEmpty());
        QCOMPARE(titles.size(), 0);
    }

    void openButton_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("cancel") << QStringList{};
        QTest::newRow("one") << QStringList{QStringLiteral("校验 文件.txt")};
        QTest::newRow("three") << QStringList{QStringLiteral("empty"), QStringLiteral("校验 文件.txt"), QStringLiteral("empty")};
    }
    void openButton() {
        QFETCH(QStringList, names);
        QStringList paths;
        for (const QString& n : names) paths << dir + "/" + n;
        QString askedTitle;
        dialogs::SetFileDialogHook([&](QWidget*, const QString& title, const QString&, bool multi) {
            askedTitle = title;
            // Files are handed out just when several may be chosen; a window that asked for a
            // single file would get none and fail the rows with names.
            return multi ? paths : QStringList{};
        });
        BatchWindow* w = Window();
        QSignalSpy titles(w, &QWidget::windowTitleChanged);
        Child<QPushButton>("cmdOpen")->click();
        Settle();
        QCOMPARE(askedTitle, QStringLiteral("选择一个或多个文件"));
        QString expected;
        // The expected text follows the order of the names, and the row with empty at both ends
        // shows that a file chosen twice is reported twice.
        for (const QString& n : names) expected += (n == "empty" ? kEmpty + "  0字节  " : kAbc + "  3字节  ") + n + "\r\n";
        QCOMPARE(w->results(), expected);
        // A cancelled dialog must not pass through the busy caption; any choice does so once,
        // whatever the number of files.
        QCOMPARE(titles.size(), names.isEmpty() ? 0 : 2);
    }

    void enterKey_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("opens");
        QTest::newRow("results box") << "txtMain" << true;
        QTest::newRow("open button") << "cmdOpen" << true;
        QTest::newRow("clear button") << "cmdClear" << false;
    }
    void enterKey() {
        QFETCH(QString, focus);
        int asked = 0;
        dialogs::SetFileDialogHook([&](QWidget*, const QString&, const QString&, bool) {
            ++asked;
            return QStringList{};
        });
        BatchWindow* w = Window();
        w->activateWindow();
        // A widget has the keyboard focus only in an active window, so the key would otherwise not
        // be handled as if the user had pressed it.
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Gives the box some content, so that Enter on the clear button has an effect that the
        // last check can see.
        w->addFile(dir + "/empty");
        Settle();
        QWidget* target = w->findChild<QWidget*>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTEST(asked == 1, "opens");
        QCOMPARE(w->results().isEmpty(), focus == "cmdClear");
    }

    void resizeThresholds_data() {
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<bool>("widthFollows");
        QTest::addColumn<bool>("heightFollows");
        QTest::newRow("grow") << QSize(800, 500) << true << true;
        // The limits apply to the outer size, frame included, and are exclusive: at a width of 400
        // or a height of 100 the layout stays put in that direction, one pixel more and it
        // follows. The two directions are independent.
        QTest::newRow("width 400") << QSize(400, 500) << false << true;
        QTest::newRow("width 401") << QSize(401, 500) << true << true;
        QTest::newRow("height 100") << QSize(800, 100) << true << false;
        QTest::newRow("height 101") << QSize(800, 101) << true << true;
    }
    void resizeThresholds() {
        QFETCH(QSize, outer);
        QFETCH(bool, widthFollows);
        QFETCH(bool, heightFollows);
        BatchWindow* w = Window();
        auto* box = Child<QWidget>("txtMain");
        auto* strip = Child<QWidget>("picMain");
        // What the window system adds around the client area. It is subtracted because resize()
        // sets the inner size while the rows state the outer one.
        const QSize frame = w->frameGeometry().size() - w->size();
        const auto resizeOuter = [&](QSize size) {
            w->resize(size - frame);
            QTRY_COMPARE(w->frameGeometry().size(), size);
        };
        // A known starting layout: in a direction that does not follow, the box and the strip must
        // keep exactly the geometry they have here.
        resizeOuter(QSize(700, 400));
        const QRect box0 = box->geometry(), strip0 = strip->geometry();
        QCOMPARE(box0.topLeft(), QPoint(8, 8));
        QCOMPARE(strip0.size(), QSize(425, 28));
        resizeOuter(outer);
        const int cw = w->width(), ch = w->height();
        QCOMPARE(box->pos(), QPoint(8, 8));
        QCOMPARE(box->width(), widthFollows ? cw - 16 : box0.width());
        // The strip keeps its width and is centred, in whole pixels: a client width of 800 gives
        // (800 - 425) / 2 = 187. Below 425 the result is negative, so 401 gives -12 and both ends
        // are cut off alike.
        QCOMPARE(strip->x(), widthFollows ? (cw - 425) / 2 : strip0.x());
        // For a client height of 500 the box is 453 high and ends at 461, the strip starts at 466
        // and ends at 494. That leaves 5 pixels between the two and 6 below.
        QCOMPARE(box->height(), heightFollows ? ch - 47 : box0.height());
        QCOMPARE(strip->y(), heightFollows ? ch - 34 : strip0.y());
    }

    void ctrlC_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("copies");
        QTest::newRow("ctrl") << int(Qt::ControlModifier) << true << true;
        QTest::newRow("ctrl no selection") << int(Qt::ControlModifier) << false << false;
        QTest::newRow("ctrl shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << true << false;
        QTest::newRow("ctrl alt") << int(Qt::ControlModifier | Qt::AltModifier) << true << false;
        QTest::newRow("plain c") << int(Qt::NoModifier) << true << false;
    }
    void ctrlC() {
        QFETCH(int, modifiers);
        QFETCH(bool, select);
        QFETCH(bool, copies);
        ToolSettings.easyMode = false;
        BatchWindow* w = Window();
        w->addFile(dir + "/empty");
        Settle();
        auto* box = Child<ResultsView>("txtMain");
        if (select) box->selectAll();
        QTest::keyClick(box, Qt::Key_C, Qt::KeyboardModifiers(modifiers));
        // Ctrl alone with a selection copies, here the whole text with CR LF. In the other rows
        // the text from init() must survive, so an empty selection does not wipe the clipboard.
        QCOMPARE(ClipText(), copies ? w->results() : QStringLiteral("keep"));
    }

    // Nothing typed, pasted, cut or undone changes the box; Ctrl+X copies at most.
    void typingLeavesTheBox_data() {
        QTest::addColumn<QString>("keys");
        for (const char* keys : {"X", "Ctrl+A, X", "Ctrl+A, Backspace", "Ctrl+A, Del", "Ctrl+Home, Del, Del",
                                 "Ctrl+End, Backspace", "Ctrl+V", "Ctrl+A, Ctrl+V", "Ctrl+A, Ctrl+X", "Ctrl+Z",
                                 "Ctrl+A, Shift+Del", "Shift+Ins", "Tab", "Space"})
            QTest::newRow(keys) << QString::fromLatin1(keys);
    }
    void typingLeavesTheBox() {
        QFETCH(QString, keys);
        BatchWindow* w = Window();
        w->addFile(dir + "/empty");
        Settle();
        auto* box = Child<ResultsView>("txtMain");
        const QString before = box->toPlainText();
        QVERIFY(!before.isEmpty());
        // Something to paste has to be there, or the paste rows would pass without testing
        // anything.
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        box->setFocus();
        QTest::keySequence(box, QKeySequence::fromString(keys, QKeySequence::PortableText));
        // On X11 a middle click pastes the selected text, a way into the box that does not go
        // through the keyboard.
        QTest::mouseClick(box->viewport(), Qt::MiddleButton, {}, box->cursorRect(0).center());
        QCOMPARE(box->toPlainText(), before);
        // The box and results() are compared too, so an edit cannot slip into one of them and
        // leave the other as it was.
        QCOMPARE(w->results().replace(QStringLiteral("\r\n"), QStringLiteral("\n")), before);
    }

    // The box is read-only, yet its caret moves and selects from the keyboard as well as
    // with the mouse; Ctrl+C then copies just that, with CR LF line ends.
    void keyboardSelection_data() {
        QTest::addColumn<bool>("mouse"); // shift-click from line 0 to line 1 first
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("from"); // first line copied; negative counts from the end
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("lineEnd");
        QTest::newRow("ctrl+home shift+down") << false << "Ctrl+Home, Shift+Down" << 0 << 1 << true;
        QTest::newRow("caret starts at the top") << false << "Shift+Down" << 0 << 1 << true;
        QTest::newRow("shift+end") << false << "Ctrl+Home, Shift+End" << 0 << 1 << false;
        QTest::newRow("ctrl+end shift+up") << false << "Ctrl+End, Shift+Up" << -1 << 1 << true;
        QTest::newRow("down then two lines") << false << "Ctrl+Home, Down, Shift+Down, Shift+Down" << 1 << 2 << true;
        QTest::newRow("ctrl+a") << false << "Ctrl+A" << 0 << 6 << true;
        // Ctrl+Home takes the selection away again, so there is nothing to copy and the clipboard
        // keeps its text.
        QTest::newRow("ctrl+home drops ctrl+a") << false << "Ctrl+A, Ctrl+Home" << 0 << 0 << false;
        QTest::newRow("mouse") << true << "" << 0 << 1 << true;
        QTest::newRow("mouse then shift+down") << true << "Shift+Down" << 0 << 2 << true;
    }
    void keyboardSelection() {
        QFETCH(bool, mouse);
        QFETCH(QString, keys);
        QFETCH(int, from);
        QFETCH(int, count);
        QFETCH(bool, lineEnd);
        ToolSettings.easyMode = false;
        BatchWindow* w = Window();
        w->addFile(dir + QStringLiteral("/校验 文件.txt"));
        w->addFile(dir + "/empty");
        Settle();
        QStringList lines = w->results().split(QStringLiteral("\r\n"));
        // The text ends with CR LF, so the split leaves an empty last piece. Taking it off leaves
        // 6 lines, three for each of the two long blocks.
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.size(), 6);
        if (from < 0) from += int(lines.size());
        QString expected = lines.mid(from, count).join(QStringLiteral("\r\n"));
        if (lineEnd) expected += QStringLiteral("\r\n");
        if (count == 0) expected = QStringLiteral("keep");

        auto* box = Child<ResultsView>("txtMain");
        if (mouse) {
            const QPoint first = box->cursorRect(box->store().lineStart(0)).center();
            const QPoint second = box->cursorRect(box->store().lineStart(1)).center();
            QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, first);
            QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ShiftModifier, second);
        }
        if (!keys.isEmpty()) QTest::keySequence(box, QKeySequence::fromString(keys, QKeySequence::PortableText));
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(ClipText(), expected);
    }

    // A drag that is still going when more blocks arrive: the appends move neither end of
    // it, and the drag goes on into the new lines; Ctrl+C then copies from where it began.
    void selectionAcrossBlocksAppendedWhileSelecting() {
        BatchWindow* w = Window();
        auto* box = Child<ResultsView>("txtMain");
        for (int i = 0; i < 2; ++i) w->addFile(dir + "/empty");
        Settle();
        QWidget* viewport = box->viewport();
        const auto at = [&](qsizetype line, int column) {
            return box->cursorRect(box->store().lineStart(line) + column).center();
        };
        QTest::mousePress(viewport, Qt::LeftButton, {}, at(0, 3));
        const auto drag = [&](QPoint to) {
            // Built by hand so that the event says the left button is held during the move, which
            // is what makes it a drag. It goes to the viewport, where the press went.
            QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(viewport, &move);
        };
        drag(at(1, 5));
        const qint64 anchor = box->anchor(), position = box->position();
        QCOMPARE(anchor, qint64(3));
        // A position counts a line break as one character, so it is the start of the line plus the
        // column.
        QCOMPARE(position, box->store().lineStart(1) + 5);
        w->addFile(dir + QStringLiteral("/校验 文件.txt"));
        w->addFile(dir + "/empty");
        Settle();
        QCOMPARE(box->store().lineCount(), qsizetype(4));
        QCOMPARE(box->anchor(), anchor);
        // The text grew from 2 to 4 lines and both ends are where they were: an append adds behind
        // the selection and must not carry the caret along.
        QCOMPARE(box->position(), position);
        drag(at(3, 7));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(3, 7));
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        const QString all = w->results();
        const qint64 end = box->store().lineStart(3) + 7;
        // Positions count LF line ends, so the text is converted first, then cut from 3 to the
        // end, and the breaks are put back as CR LF for the comparison.
        QCOMPARE(ClipText(), QString(all).replace("\r\n", "\n").mid(3, end - 3).replace("\n", "\r\n"));
        QVERIFY(ClipText().contains(QStringLiteral("校验 文件.txt\r\n")));
    }

    // A selection over the end of the store's first megabyte chunk copies as one text,
    // CR LF between its lines; so does 复制 of everything.
    void copySelectionSpanningChunks() {
        BatchWindow* w = Window();
        auto* box = Child<ResultsView>("txtMain");
        QByteArray all;
        // One and a half chunks of numbered lines: enough to go past the first chunk's end with
        // room for the 40 lines taken behind it.
        for (int i = 0; all.size() < qsizetype(ResultsStore::kChunkBytes) * 3 / 2; ++i)
            all += kEmpty.toLatin1() + "  0\xE5\xAD\x97\xE8\x8A\x82  f" + QByteArray::number(i) + "\r\n";
        // In pieces of whole lines, as the queue hands them out.
        for (qsizetype from = 0; from < all.size();) {
            // A piece ends at the first line break at least 70000 bytes on. When there is none
            // left, indexOf() gives -1 and to becomes 0, which is not beyond from, so the rest is
            // taken in one piece.
            const qsizetype to = std::min(all.size(), all.indexOf('\n', from + 70000) + 1);
            box->append(QByteArrayView(all).sliced(from, (to > from ? to : all.size()) - from));
            from = to > from ? to : all.size();
        }
        QVERIFY(box->store().memoryUsed() > ResultsStore::kChunkBytes);
        const QString text = QString::fromUtf8(all);
        QCOMPARE(w->results(), text);
        // From 40 lines before the first chunk's end to 40 after, mid-line at both ends.
        const ResultsStore& store = box->store();
        qsizetype line = 0, bytes = 0;
        while (bytes + store.lineUtf8(line).size() <= qsizetype(ResultsStore::kChunkBytes)) bytes += store.lineUtf8(line++).size();
        // line is now the first one that does not fit wholly within the first chunk's size, so 40
        // lines to either side put the boundary in the middle of the selection.
        const qint64 from = store.lineStart(line - 40) + 9, to = store.lineStart(line + 40) + 11;
        // The ends are given in reverse, the later one first, to show that a selection made
        // backwards copies the same text.
        box->setSelection(to, from);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        const QString lf = QString(text).replace("\r\n", "\n");
        QCOMPARE(ClipText(), lf.mid(from, to - from).replace("\n", "\r\n"));
        // From line - 40 to line + 40 there are 80 line breaks, so a break lost or doubled where
        // the chunks meet would show here.
        QCOMPARE(ClipText().count("\r\n"), 80);
        Child<QPushButton>("cmdCopy")->click();
        QCOMPARE(ClipText(), text);
    }

    // Double click takes a word (a digest, a name's parts), a third click the whole line
    // with its break; the box's own menu offers Copy only with a selection.
    void mouseWordAndLine() {
        BatchWindow* w = Window();
        auto* box = Child<ResultsView>("txtMain");
        w->addFile(dir + QStringLiteral("/校验 文件.txt"));
        w->addFile(dir + "/empty");
        Settle();
        QWidget* viewport = box->viewport();
        // Ten characters into the digest of the second block. The small shift moves the point off
        // the edge between two characters, so it falls clearly on one.
        const QPoint onDigest = box->cursorRect(box->store().lineStart(1) + 10).center() + QPoint(2, 0);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, onDigest);
        QCOMPARE(box->selectedText(u"\r\n"), kEmpty);
        // This counts as a third click because it follows the double click at once and at the same
        // spot, so no wait may be put between them.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, onDigest); // the third click
        QCOMPARE(box->selectedText(u"\r\n"), kEmpty + QStringLiteral("  0字节  empty\r\n"));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, box->cursorRect(0).center());
        QVERIFY(!box->hasSelection());
        // The menu is made without being shown, so its actions can be examined without an event
        // loop; the pointer frees it.
        std::unique_ptr<QMenu> menu(box->createStandardContextMenu({}));
        QAction* copy = menu->findChild<QAction*>("edit-copy");
        QAction* all = menu->findChild<QAction*>("select-all");
        QVERIFY(copy && all);
        QVERIFY(!copy->isEnabled());
        QVERIFY(all->isEnabled());
        all->trigger();
        QCOMPARE(box->selectedText(u"\r\n"), w->results());
    }

    // The view stays where the user left it while blocks arrive; the page keys move the
    // caret a page and the view with it; Down walks the rows of a wrapped line.
    void scrollingAndPages() {
        Window();
        auto* box = Child<ResultsView>("txtMain");
        QScrollBar* bar = box->verticalScrollBar();
        QByteArray lines;
        for (int i = 0; i < 300; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
        // Goes straight into the box, with no files or workers involved, so there is nothing to
        // wait for.
        box->append(lines);
        QCOMPARE(bar->value(), 0);
        bar->setValue(100);
        // The lines are too short to wrap, so one step of the bar is one line.
        QCOMPARE(box->firstVisibleLine(), qsizetype(100));
        box->append(lines);
        QCOMPARE(bar->value(), 100);
        // The caret stayed at the top although the view was moved: scrolling with the bar and
        // appending leave it alone.
        QCOMPARE(box->position(), qint64(0));
        box->setFocus();
        // Space pages the view alone, as in a read-only QPlainTextEdit.
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(bar->value(), 100 + bar->pageStep());
        QTest::keyClick(box, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(bar->value(), 100);
        QCOMPARE(box->position(), qint64(0));
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(box, Qt::Key_PageDown);
        const qsizetype page = box->store().lineAt(box->position());
        // How much of a page is kept in view may vary with font and style, so a range is accepted.
        // It is a page forward all the same, and not a line or the whole text.
        QVERIFY2(page >= 5 && page <= bar->pageStep() + 1, qPrintable(QString::number(page)));
        QVERIFY(bar->value() > 0);
        QVERIFY(box->cursorRect().top() >= 0 && box->cursorRect().bottom() <= box->viewport()->height());
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(box->position(), box->store().size());
        QVERIFY(box->cursorRect().bottom() <= box->viewport()->height());
        // One line as long as three rows of the box.
        box->clear();
        QCOMPARE(bar->value(), 0);
        // The number of letters that fit a row of the present width; three times as many in one
        // line must wrap to about three rows.
        const int perRow = box->viewport()->width() / QFontMetrics(box->font()).horizontalAdvance(u'x');
        box->append(QByteArray(perRow * 3, 'x') + "\r\nnext\r\n");
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Down);
        // One step down stays within the first line and lands on its second row, so the caret
        // moves by rows as they are seen and not by lines of text.
        QVERIFY2(box->position() > 0 && box->position() < box->store().lineStart(1), qPrintable(QString::number(box->position())));
        QVERIFY(box->cursorRect().top() > box->cursorRect(0).top());
        int presses = 1;
        // The limit of ten ends the loop if the caret gets stuck in the line.
        while (box->store().lineAt(box->position()) == 0 && presses < 10) {
            QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
            ++presses;
        }
        QVERIFY2(presses >= 3 && presses <= 5, qPrintable(QString::number(presses))); // a key a row
        // The last step down leaves the wrapped line and arrives at the start of the next, because
        // the caret set out from the left edge.
        QCOMPARE(box->position(), box->store().lineStart(1));
        QVERIFY(box->hasSelection());
    }

    void boxMenuCopiesCrLf() {
        ToolSettings.easyMode = false;
        BatchWindow* w = Window();
        w->addFile(dir + "/empty");
        Settle();
        auto* box = Child<ResultsView>("txtMain");
        box->selectAll();
        QTest::mouseClick(box->viewport(), Qt::RightButton);
        // The menu opened by the click is still up when mouseClick() returns, so it can be found
        // as the active popup and its action set off directly.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* copy = menu->findChild<QAction*>("edit-copy");
        QVERIFY(copy);
        copy->trigger();
        QCOMPARE(ClipText(), w->results());
    }

    void rightButtonHold_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("between"); // put on the clipboard while the button is down
        QTest::addColumn<QString>("after");
        QTest::newRow("restored") << "held" << QString() << "held";
        QTest::newRow("copy in between stays") << "held" << "new" << "new";
        QTest::newRow("nothing held") << QString() << QString() << QString();
    }
    void rightButtonHold() {
        QFETCH(QString, before);
        QFETCH(QString, between);
        // init() has put keep on the clipboard, and the row with nothing held needs it really
        // empty.
        QGuiApplication::clipboard()->clear();
        if (!before.isEmpty()) QGuiApplication::clipboard()->setText(before);
        BatchWindow* w = Window();
        QWidget* viewport = Child<ResultsView>("txtMain")->viewport();
        QTest::mousePress(viewport, Qt::RightButton);
        // Pressing the right button takes the clipboard's text away for as long as the button is
        // down; the release brings it back unless something new was copied meanwhile.
        QCOMPARE(ClipText(), QString());
        if (!between.isEmpty()) QGuiApplication::clipboard()->setText(between);
        QTest::mouseRelease(viewport, Qt::RightButton);
        QTEST(ClipText(), "after");
        // Once given back, the saved text is dropped. When the release found a newer text it
        // leaves that alone, and the saved one stays where it was.
        QCOMPARE(w->savedClip(), between.isEmpty() ? QString() : before);
    }

    void copyAndClearButtons() {
        BatchWindow* w = Window();
        Child<QPushButton>("cmdCopy")->click();
        // With nothing in the box the button leaves the clipboard alone instead of putting an
        // empty text on it.
        QCOMPARE(ClipText(), QStringLiteral("keep"));
        ToolSettings.easyMode = false;
        w->addFile(dir + "/empty");
        Settle();
        // The form is changed between two files: the new block is brief and the old one stays
        // long, so blocks already in the box are not rewritten.
        ToolSettings.easyMode = true;
        w->addFile(dir + "/empty");
        Settle();
        Child<QPushButton>("cmdCopy")->click();
        QCOMPARE(ClipText(), dir + "/empty\r\n" + kEmpty + "\r\n文件大小 0字节\r\n" + kEmpty + "  0字节  empty\r\n");
        Child<QPushButton>("cmdClear")->click();
        QVERIFY(w->results().isEmpty());
        QVERIFY(Child<ResultsView>("txtMain")->toPlainText().isEmpty());
    }

    void aboutAndCaption() {
        QString text, title;
        dialogs::MsgIcon icon = dialogs::MsgIcon::None;
        // The hook takes the place of the message box, so the click returns at once and no one has
        // to close a dialog.
        dialogs::SetMessageHook([&](QWidget*, const QString& t, const QString& ti, dialogs::MsgIcon i) {
            text = t, title = ti, icon = i;
        });
        BatchWindow* w = Window();
        QCOMPARE(w->windowTitle(), QStringLiteral("文件MD5计算工具 1.0"));
        Child<QPushButton>("cmdAbout")->click();
        QCOMPARE(text, QStringLiteral("文件MD5计算工具 v1.0.1\r\n\r\n作者：Lemwick"));
        QCOMPARE(title, QStringLiteral("Pindlow"));
        QVERIFY(icon == dialogs::MsgIcon::Information);
    }

    void copyMode_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("warned");
        QTest::newRow("lower setting ignored") << "/copy " + dir + "/校验 文件.txt" << kAbc << false;
        QTest::newRow("empty file") << "\"/COPY\" \"" + dir + "/empty\"" << kEmpty << false;
        // The second blank stays in the path, which then begins with a blank and names no file.
        // The clipboard keeps its text and the user is warned.
        QTest::newRow("two blanks") << "/COPY  " + dir + "/empty" << "keep" << true;
        QTest::newRow("folder") << "/COPY " + dir << "keep" << true;
    }
    void copyMode() {
        QFETCH(QString, line);
        QFETCH(bool, warned);
        // Copy mode pays no heed to this setting: the digest on the clipboard is upper case in
        // both successful rows.
        ToolSettings.lowerMd5 = true;
        QStringList messages;
        dialogs::SetMessageHook([&](QWidget*, const QString& t, const QString& ti, dialogs::MsgIcon i) {
            if (i == dialogs::MsgIcon::Warning) messages << ti + "|" + t;
        });
        const StartRequest r = ParseStartLine(line);
        QVERIFY(r.mode == Mode::Copy);
        // The return value, the clipboard and the message have to agree: success copies without a
        // word, failure warns once and copies nothing.
        QCOMPARE(CopyFileMD5ToClipboard(r.path), !warned);
        QTEST(ClipText(), "clip");
        QCOMPARE(messages, warned ? QStringList{QStringLiteral("Pindlow|计算MD5时出错。")} : QStringList{});
    }

    void clipboardHold_data() {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("takenBefore");
        QTest::addColumn<bool>("othersTakeOver");
        QTest::newRow("another program takes over") << 60000 << false << true;
        QTest::newRow("taken before the hold began") << 60000 << true << false;
        QTest::newRow("safety time") << 50 << false << false;
    }
    void clipboardHold() {
        QFETCH(int, timeoutMs);
        QFETCH(bool, takenBefore);
        QFETCH(bool, othersTakeOver);
        QVERIFY(CopyFileMD5ToClipboard(dir + "/empty"));
        // The text has changed hands before the hold exists, so the hold gets no change to wait
        // for and has to notice by itself that there is nothing left to keep.
        if (takenBefore) QGuiApplication::clipboard()->setText(QStringLiteral("other"));
        ClipboardHold hold(timeoutMs);
        // The spy can be connected only after the constructor has run, so even a hold with nothing
        // to do must send its signal later, from the event loop, for it to be counted.
        QSignalSpy released(&hold, &ClipboardHold::released);
        if (!takenBefore) {
            // Shorter than the 50 ms of the last row, so a release seen here would be too early in
            // either row that comes this way.
            QTest::qWait(20);
            QCOMPARE(released.size(), 0);
        }
        if (othersTakeOver) QGuiApplication::clipboard()->setText(QStringLiteral("other"));
        // In the rows with a time limit of 60000 ms the signal cannot come from the limit within
        // this wait, so it must come from the change of owner.
        QTRY_COMPARE_WITH_TIMEOUT(released.size(), 1, takenBefore ? 1000 : 5000);
        // Time for a second signal to turn up: the limit of 50 ms runs out within it, and the
        // release must still have been sent once.
        QTest::qWait(100);
        QCOMPARE(released.size(), 1);
    }

    void optionsOk_data() {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("storeWritable");
        QTest::addColumn<bool>("after");
        // The pattern of the rows: with a writable store the setting follows the box, without one
        // it stays as it was, so it keeps telling whether the entries are really there.
        QTest::newRow("add fails") << false << true << false << false;
        QTest::newRow("remove fails") << true << false << false << true;
        QTest::newRow("add works") << false << true << true << true;
        QTest::newRow("unchanged") << true << true << false << true;
    }
    void optionsOk() {
        QFETCH(bool, before);
        QFETCH(bool, box);
        QFETCH(bool, storeWritable);
        QFETCH(bool, after);
        const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
        const QString blocker = dir + "/data-home-is-a-file";
        WriteFile(blocker, "");
        // No folder can be made below a regular file, so writing menu entries there fails,
        // whatever rights the test runs with.
        if (!storeWritable) qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
        // The variable is put back before the entries are removed, so the removal looks in the
        // place where the successful row wrote them. It runs on a failed check too.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_HOME", savedDataHome);
            RemoveMenuEntries(PindlowMenuEntries(0));
            RemoveMenuEntries(PindlowMenuEntries(1));
        });

        ToolSettings = {true, true, false, before, before};
        QFile::remove(StorePath());
        BatchWindow* w = Window();
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        {
            OptionsDialog dialog(w);
            QVERIFY(dialog.findChild<QCheckBox*>("chkAlwaysOnTop")->isChecked());
            QVERIFY(!dialog.findChild<QCheckBox*>("chkLowerMD5")->isChecked());
            dialog.findChild<QCheckBox*>("chkAlwaysOnTop")->setChecked(false);
            dialog.findChild<QCheckBox*>("chkLowerMD5")->setChecked(true);
            dialog.findChild<QCheckBox*>("chkCalcMD5")->setChecked(box);
            dialog.findChild<QCheckBox*>("chkCopyMD5")->setChecked(box);
            // The dialog is not run as a modal one; a click on its button is enough for it to
            // apply the boxes and set its result.
            dialog.findChild<QPushButton*>("cmdOk")->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QVERIFY(!ToolSettings.alwaysOnTop && ToolSettings.easyMode && ToolSettings.lowerMd5);
        QCOMPARE(ToolSettings.calcMd5Entry, after);
        QCOMPARE(ToolSettings.copyMd5Entry, after);
        // The choice takes effect on the open window at once, without a restart.
        QVERIFY(!(w->windowFlags() & Qt::WindowStaysOnTopHint));
        QSettings raw(StorePath(), QSettings::IniFormat);
        const QString flag = after ? "1" : "0";
        const QStringList stored{raw.value("Set/AlwaysOnTop").toString(), raw.value("Set/EasyMode").toString(),
                                 raw.value("Set/LowerMD5").toString(), raw.value("Set/CalcMD5").toString(),
                                 raw.value("Set/CopyMD5").toString()};
        // The other settings are saved even when the menu entries could not be changed, and the
        // last two flags give the real state, not the one that was ticked.
        QCOMPARE(stored, (QStringList{"0", "1", "1", flag, flag}));
        // A newly opened dialog has to show what holds now, so a refused tick is gone from it.
        OptionsDialog again(w);
        QCOMPARE(again.findChild<QCheckBox*>("chkCalcMD5")->isChecked(), after);
    }

    void optionsCancel_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel button") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void optionsCancel() {
        QFETCH(int, how);
        QFile::remove(StorePath());
        ToolSettings = {false, true, false, false, true};
        BatchWindow* w = Window();
        bool seen = false;
        // The click on cmdSet below does not return while the dialog is open, so the test's steps
        // are queued beforehand and run in the dialog's own event loop.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = dialog->parentWidget() == w;
            // Changes every box first; a cancel that still applied or saved anything would then
            // show in the settings below.
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) box->toggle();
            if (how == 0) dialog->findChild<QPushButton*>("cmdCancel")->click();
            if (how == 1) QTest::keyClick(dialog, Qt::Key_Escape);
            if (how == 2) dialog->close();
            // A way out in case the chosen action did not close the dialog, as the click would
            // otherwise not return and the test would hang.
            if (dialog->isVisible()) dialog->reject();
        });
        Child<QPushButton>("cmdSet")->click();
        // A failed check inside the handler leaves just the handler, so this makes sure that the
        // dialog was found and belonged to the window.
        QVERIFY(seen);
        QVERIFY(!ToolSettings.alwaysOnTop && ToolSettings.easyMode && !ToolSettings.lowerMd5);
        QVERIFY(!ToolSettings.calcMd5Entry && ToolSettings.copyMd5Entry);
        // The store was deleted at the start, so its absence shows that cancelling writes nothing,
        // not even the old values.
        QVERIFY(!QFile::exists(StorePath()));
    }
};

// Supplies main() with the application object the widgets need. The moc output is included after
// it because a class with Q_OBJECT in a source file has no header from which it would be built.
QTEST_MAIN(Md5ToolTest)
#include "md5tool_test.moc"
