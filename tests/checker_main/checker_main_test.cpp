// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrune's main window driven by its control names, offscreen.
#include "cmdargs.h"
#include "command_line.h"
#include "compare_dialog.h"
#include "dialogs.h"
#include "file_drop.h"
#include "main_window.h"
#include "options_dialog.h"
#include "about_box.h"
#include "settings.h"
#include "textbytes.h"
#include "twips.h"
#include "window_topmost.h"
#include "../support/test_files.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Start settings for one window, given to open() by position, so the order of the fields matters:
// {false, true, 1, 2} means file view, lower-case digests, MD item 1 and SHA item 2. The two
// numbers are the same indexes that end the menu names, as in mnuMDType_1. The defaults give the
// file view with upper-case MD5 and SHA1.
struct SettingsCase {
    bool calcString = false;
    bool lowerHash = false;
    int md = 0;
    int sha = 0;
};

// QByteArray::toHex() gives lower case; the window shows upper case unless told otherwise, so
// expected values are built in upper case and the lower-case tests call toLower() on them.
QString Hex(const QByteArray& data, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex().toUpper());
}

QString Md5(const QByteArray& data) { return Hex(data, QCryptographicHash::Md5); }
QString Sha1(const QByteArray& data) { return Hex(data, QCryptographicHash::Sha1); }

using testfiles::WriteFile;

// A file of zeros that takes no disk space.
bool SparseFile(const QString& path, qint64 size) {
    // WriteOnly creates or empties the file, and resize() then only moves its end. The hole reads
    // back as zero bytes, so the expected digests can be computed from a QByteArray of '\0' of the
    // same length.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

// Records (caption, drawn fraction) after every drawing operation, without repeats.
struct StripRecorder {
    QList<QPair<QString, double>> states;
    // The observer keeps a pointer to this recorder and a reference to the strip, so both have to
    // live for as long as the strip is drawn.
    void attach(ProgressStrip& strip) {
        strip.setObserver([this, &strip](const char*) {
            const QPair<QString, double> now(strip.caption(), strip.drawnFraction());
            // Compares with the last entry only, so a state that comes back later is recorded
            // again: 完成 can stand at the start of a list with 0 and at its end with 1.
            if (states.isEmpty() || states.last() != now) states.append(now);
        });
    }
};

} // namespace

// Opens a real MainWindow for each test through open(), which replaces loading, saving and
// quitting by callbacks into this object. Controls are found by object name, then clicked,
// triggered or sent events. Files are read in the background while the event loop runs, so a test
// either waits for the end with settle() or catches the read under way with midRead(). Settings,
// clipboard and dialog hooks are shared by the whole process; init() resets the settings and
// counters, and tests that set a file dialog hook remove it themselves.
class CheckerMainTest : public QObject {
    Q_OBJECT

private:
    // Holds the test files and also serves as the program folder given to the window. The folder
    // and its contents go when the test object is destroyed.
    QTemporaryDir dir_;
    // Both counters are raised by the callbacks that open() hands to the window. They start at 0
    // for each test, so a comparison with 1 also shows that nothing was saved or ended twice.
    int saves_ = 0;
    int quits_ = 0;
    bool realSave_ = false; // write Set.ini as the program does

    QString path(const QString& name) const { return dir_.filePath(name); }

    // The window after its start, once the file from the command line (if any) is shown.
    std::unique_ptr<MainWindow> open(const QByteArrayList& args, SettingsCase settings = {}) {
        MainWindowSetup setup;
        setup.arguments = args;
        setup.programFolder = dir_.path();
        // The window takes its settings from this callback and not from a file. The case is
        // captured by value because the parameter is gone once open() returns, while the window
        // keeps the callback. The global is emptied first so that no field from an earlier window
        // stays set.
        setup.loadConfig = [settings] {
            CheckerSettings = {};
            CheckerSettings.startInStringView = settings.calcString;
            CheckerSettings.lowerHash = settings.lowerHash;
            CheckerSettings.mdAlgorithm = settings.md;
            CheckerSettings.shaAlgorithm = settings.sha;
        };
        // Counts each save but writes Set.ini only while realSave_ is on, so the other tests leave
        // no settings file behind.
        setup.saveConfig = [this] {
            ++saves_;
            if (realSave_) SaveConfig();
        };
        setup.quit = [this] { ++quits_; };
        auto w = std::make_unique<MainWindow>(std::move(setup));
        // load() can start a read of the file from the command line, which is still running when
        // it returns. settle() then lets it finish, so callers find the results already in the
        // boxes.
        w->load();
        settle(*w);
        return w;
    }
    // Waits until the window has shown what it was busy with.
    static bool settle(MainWindow& w) {
        // qWait() runs the event loop, which the window needs to receive its results; a plain
        // sleep would leave it busy. After 30 seconds the wait gives up and the result is false.
        QDeadlineTimer deadline(30000);
        while (w.isBusy() && !deadline.hasExpired()) QTest::qWait(2);
        return !w.isBusy();
    }
    // Hashes the file and waits for its results.
    static void hashNow(MainWindow& w, const QString& file) {
        // A failed check in here marks the test as failed but returns from this helper only, so
        // the calling test runs on to its next line.
        w.hashFile(file);
        QVERIFY(settle(w));
    }
    // Waits until the running read has drawn part of its strip.
    static bool midRead(MainWindow& w) {
        // Both ends are left out: 0 is a strip that has just started and 1 one that is full. The
        // file must therefore be big enough to be drawn in steps; a 1024-byte file goes straight
        // from 0 to 1 and would not be caught.
        const auto partly = [&w] {
            const double drawn = w.progressStrip().drawnFraction();
            return drawn > 0 && drawn < 1;
        };
        QDeadlineTimer deadline(10000);
        while (w.isBusy() && !partly() && !deadline.hasExpired()) QTest::qWait(1);
        // Looks again because the loop also ends when the read is over or 10 seconds have passed.
        // True means the read was still running, with a partly drawn strip, at this moment.
        return w.isBusy() && partly();
    }
    template <class T> static T* dialogOf(MainWindow& w) {
        // Searches the window's children at any depth and skips hidden dialogs, since one that was
        // closed can still be a child. Gives null when no dialog of the type is on screen.
        for (T* dialog : w.findChildren<T*>())
            if (dialog->isVisible()) return dialog;
        return nullptr;
    }

    static QString box(MainWindow& w, const char* name) {
        // Most boxes are line edits; txtString is a plain text edit and is found by the second
        // lookup. The name has to belong to a control of one of these two types.
        if (auto* edit = w.findChild<QLineEdit*>(QLatin1String(name))) return edit->text();
        return w.findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText();
    }
    static QString title(MainWindow& w, const char* name) { return w.findChild<QGroupBox*>(QLatin1String(name))->title(); }
    static QString caption(MainWindow& w, const char* name) { return w.findChild<QLabel*>(QLatin1String(name))->text(); }
    static void click(MainWindow& w, const QString& name) {
        // QAbstractButton covers push buttons as well as radio buttons such as optChar_1. The
        // search goes through the whole tree under the window, so it also finds buttons of an open
        // dialog that is its child. The click is a press and release at the button's centre, not a
        // direct call of its handler.
        auto* button = w.findChild<QAbstractButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void choose(MainWindow& w, const QString& item) {
        auto* action = w.findChild<QAction*>(item);
        QVERIFY2(action, qPrintable(item));
        // Sets off the menu item without opening its menu, so no popup has to be closed
        // afterwards.
        action->trigger();
    }
    // Plays a drag from outside as an enter event followed by a drop, both at the middle of the
    // target. The target may be a child control, to see whether the drop gets through to the
    // window. sendEvent() is synchronous and the mime data lives on this stack, so the receiver
    // has to take the URLs out before it returns.
    static void drop(QWidget* target, const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        const QPointF at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(WriteFile(path("k1024.bin"), QByteArray(1024, 'a')));
        // The blank in the name lets a test pass this path as two arguments, cut at the blank.
        QVERIFY(WriteFile(path("a b.txt"), "abc"));
        QVERIFY(WriteFile(path("bare.txt"), "abc"));
        QVERIFY(WriteFile(path("empty.bin"), QByteArray()));
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
        // The sizes decide what a test can see: 32 MiB shows each digest's strip at its half, 256
        // MiB lasts long enough to act during the read and still be waited for, and 4 GiB is for
        // reads that are cancelled.
        QVERIFY(SparseFile(path("big32.bin"), qint64(32) << 20));
        QVERIFY(SparseFile(path("big256.bin"), qint64(256) << 20));
        // The cast has to come before the shift: 4 << 30 is 4294967296, which does not fit a
        // 32-bit int.
        QVERIFY(SparseFile(path("big4g.bin"), qint64(4) << 30));
        // An empty hook takes the messages, so a test does not stand still waiting for somebody to
        // answer a box.
        dialogs::SetMessageHook([](QWidget*, const QString&, const QString&, dialogs::MsgIcon) {});
    }

    // Qt Test calls this before each test function and again before each data row. The settings
    // are reset too, because menu choices and the options dialog change the global ones.
    void init() {
        saves_ = 0;
        quits_ = 0;
        CheckerSettings = {};
    }

    void commandLineFile_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QByteArray>("expected");
        // The arguments are joined with a blank before the quotes go: "/x/a and b.txt" become
        // "/x/a b.txt" and then the plain path /x/a b.txt.
        QTest::newRow("quoted, split at the blank") << QByteArrayList{"\"/x/a", "b.txt\""} << QByteArray("/x/a b.txt");
        QTest::newRow("blanks trimmed") << QByteArrayList{"  /x/y  "} << QByteArray("/x/y");
        // No /prog here: a bare name that is in neither folder is the working folder's.
        QTest::newRow("bare name") << QByteArrayList{"\"bare.txt\""} << FromFolder("bare.txt", WorkingFolder());
        // Both sides are byte arrays because a file name on this platform is a row of bytes. The
        // bytes FF and FE are not valid UTF-8 and would be lost on a way through QString.
        QTest::newRow("not UTF-8") << QByteArrayList{"\"\xff\xfe.bin\""} << FromFolder("\xff\xfe.bin", WorkingFolder());
        // Nothing is left between the quotes, and the empty result means the same as no argument
        // at all.
        QTest::newRow("only quotes") << QByteArrayList{"\"\""} << QByteArray();
        QTest::newRow("none") << QByteArrayList{} << QByteArray();
    }
    void commandLineFile() {
        QFETCH(QByteArrayList, args);
        QFETCH(QByteArray, expected);
        QCOMPARE(ResolveCommandLineFile(args, QStringLiteral("/prog")), expected);
    }

    void startup_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<bool>("calcString");
        QTest::addColumn<bool>("stringView");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("frameCaption");
        QTest::addColumn<QString>("md5");
        // The arguments are bytes, so the folder is encoded as a file name before it is put
        // together with them.
        const QByteArray d = QFile::encodeName(dir_.path());
        const QString abc = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
        // A path wins over the CalcString setting: the setting is on, yet the file view is
        // expected. The path arrives in two pieces with the quotes at its outer ends.
        QTest::newRow("quoted path, CalcString ignored")
            << QByteArrayList{"\"" + d + "/a", "b.txt\""} << true << false << path("a b.txt")
            << QStringLiteral("计算文件哈希 [3字节]") << abc;
        QTest::newRow("bare name from the program folder")
            << QByteArrayList{"bare.txt"} << false << false << path("bare.txt") << QStringLiteral("计算文件哈希 [3字节]")
            << abc;
        // A folder counts as a path for the choice of the view, so the file view comes up although
        // CalcString is on, but there is nothing to hash and the boxes stay empty.
        QTest::newRow("folder: empty file view") << QByteArrayList{d + "/sub"} << true << false << QString()
                                                 << QStringLiteral("计算文件哈希") << QString();
        // A path with no file behind it still appears in the name box, and the digests read None.
        // That is a different state from the empty boxes of a start without a path.
        QTest::newRow("missing file") << QByteArrayList{d + "/nothere"} << false << false << path("nothere")
                                      << QStringLiteral("计算文件哈希 [无法获取文件大小]") << QStringLiteral("None");
        // The empty text is hashed as soon as the string view opens, so the box holds the MD5 of
        // zero bytes and is not blank.
        QTest::newRow("no path, CalcString") << QByteArrayList{} << true << true << QString()
                                             << QStringLiteral("计算字符串哈希 [0字节,0字]")
                                             << QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
        QTest::newRow("no path") << QByteArrayList{} << false << false << QString() << QStringLiteral("计算文件哈希")
                                 << QString();
    }
    void startup() {
        QFETCH(QByteArrayList, args);
        QFETCH(bool, calcString);
        QFETCH(bool, stringView);
        QFETCH(QString, fileName);
        QFETCH(QString, frameCaption);
        QFETCH(QString, md5);
        auto w = open(args, {calcString});
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Kestrune 0.1"));
        QCOMPARE(w->isStringView(), stringView);
        QCOMPARE(box(*w, "txtFileName"), fileName);
        QCOMPARE(title(*w, stringView ? "fraCalcText" : "fraCalcFile"), frameCaption);
        QCOMPARE(box(*w, "txtMd5"), md5);
        // The two frames share one place in the window, so exactly one of them may be visible at a
        // time.
        QCOMPARE(w->findChild<QWidget*>("fraCalcText")->isVisible(), stringView);
        QCOMPARE(w->findChild<QWidget*>("fraCalcFile")->isVisible(), !stringView);
        // A file that cannot be read ends like a finished one: the other digests and both times
        // read None as well, and the strip says 完成.
        if (md5 == QLatin1String("None")) {
            for (const char* name : {"txtSha1", "txtCrc32", "txtCreateTime", "txtModifyTime"})
                QCOMPARE(box(*w, name), QStringLiteral("None"));
            QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("完成"));
        }
    }

    void windowShape() {
        auto w = open({});
        // The layout's size, wider only by what the widest digest name (SHA512 in a face
        // wider than Tahoma) needs beside its menu button.
        QCOMPARE(w->height(), 266);
        QVERIFY(w->width() >= 457);
        // The digest boxes move right by as much as the label column had to grow. Their place in
        // the layout is 1200 twips, 80 pixels at 96 dots per inch, so with the box at 90 the
        // growth is 10 and the window must be 467 wide.
        const int grown = w->findChild<QWidget*>("txtMd5")->x() - TwipsToPixels(1200);
        QCOMPARE(w->width(), 457 + grown);
        // Every name a menu can put in a row shows whole (it was cut at "SHA38").
        for (const char* item : {"mnuSHAType_0", "mnuSHAType_1", "mnuSHAType_2", "mnuSHAType_3", "mnuMDType_1"}) {
            // The choices add up from one pass to the next: the SHA row goes through its four
            // names and is still on SHA512 when the MD row changes. After each choice the text
            // must fit its label and the label must end inside its parent.
            w->findChild<QAction*>(item)->trigger();
            for (const char* row : {"lblMain_0", "lblMain_1", "lblMain_2"}) {
                auto* label = w->findChild<QLabel*>(row);
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width() &&
                             label->geometry().right() < label->parentWidget()->width(),
                         qPrintable(label->text()));
            }
        }
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // The bottom row fits inside the client area.
        QVERIFY(w->findChild<QWidget*>("cmdCopy")->geometry() == QRect(76, 240, 65, 21));
        for (const char* name : {"cmdOpen", "cmdAbout", "cmdType"})
            QVERIFY(w->rect().contains(w->findChild<QWidget*>(name)->geometry()));
        QCOMPARE(w->findChild<QWidget*>("cmdCopyHash_1")->toolTip(), QStringLiteral("复制"));
        QCOMPARE(w->findChild<QWidget*>("txtMd5")->font().pointSize(), 8);
        QVERIFY(w->findChild<QLineEdit*>("txtMd5")->isReadOnly());
    }

    void toolkit() {
        auto w = open({});
        const QRect before = w->geometry();
        for (bool on : {true, false, true}) {
            // Changing the flags of a Qt window hides it and can move it, so after each switch the
            // window must be visible again and in its old place. Going on, off and on again covers
            // both directions.
            SetTopmost(w.get(), on);
            QCOMPARE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
            QVERIFY(w->isVisible());
            QCOMPARE(w->geometry(), before);
        }
        // Flattened locked boxes keep their button-face background.
        auto* md = w->findChild<QLineEdit*>("txtMd5");
        const QImage image = md->grab().toImage();
        // The pixel lies near the right edge at half height. No file was hashed, so the box is
        // empty and no letter can cover the background there.
        QCOMPARE(image.pixelColor(md->width() - 4, md->height() / 2), md->palette().color(QPalette::Button));
        QCOMPARE(w->findChild<QFrame*>("picProgress")->frameShape(), QFrame::Box);
        QCOMPARE(w->findChild<QFrame*>("picMain")->frameShape(), QFrame::NoFrame);
    }

    void fileView_data() {
        QTest::addColumn<int>("md");
        QTest::addColumn<int>("sha");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<QString>("mdLabel");
        QTest::addColumn<QString>("shaLabel");
        // The expected Qt algorithms travel as plain integers and are cast back in the test. They
        // are separate from the md and sha columns, which are menu indexes.
        QTest::addColumn<int>("mdAlg");
        QTest::addColumn<int>("shaAlg");
        QTest::newRow("MD5 SHA1 upper") << 0 << 0 << false << "MD5" << "SHA1" << int(QCryptographicHash::Md5)
                                        << int(QCryptographicHash::Sha1);
        // Index 1 of the MD menu is MD4 and index 2 of the SHA menu is SHA384. With lower case on
        // as well, each setting in this row differs from its default.
        QTest::newRow("MD4 SHA384 lower") << 1 << 2 << true << "MD4" << "SHA384" << int(QCryptographicHash::Md4)
                                          << int(QCryptographicHash::Sha384);
    }
    void fileView() {
        QFETCH(int, md);
        QFETCH(int, sha);
        QFETCH(bool, lower);
        QFETCH(QString, mdLabel);
        QFETCH(QString, shaLabel);
        QFETCH(int, mdAlg);
        QFETCH(int, shaAlg);
        const QString file = path("k1024.bin");
        // 2013-09-07 09:05:03 local time as the last write.
        const qint64 when = QDateTime(QDate(2013, 9, 7), QTime(9, 5, 3)).toSecsSinceEpoch();
        // utimensat() takes the access time first and the modification time second; only the
        // second is checked below.
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);

        auto w = open({QFile::encodeName(file)}, {false, lower, md, sha});
        auto cased = [lower](QString s) { return lower ? s.toLower() : s; };
        const QByteArray data(1024, 'a');
        QCOMPARE(caption(*w, "lblMain_0"), mdLabel);
        QCOMPARE(caption(*w, "lblMain_1"), shaLabel);
        QCOMPARE(box(*w, "txtMd5"), cased(Hex(data, QCryptographicHash::Algorithm(mdAlg))));
        QCOMPARE(box(*w, "txtSha1"), cased(Hex(data, QCryptographicHash::Algorithm(shaAlg))));
        // Written out as a literal because QCryptographicHash has no CRC32 to compute it with.
        QCOMPARE(box(*w, "txtCrc32"), cased(QStringLiteral("7C5597B9")));
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希 [1024字节]"));
        QCOMPARE(box(*w, "txtModifyTime"), QStringLiteral("2013-09-07 09:05:03"));
        // Not every file system records when a file was created. Qt then gives an invalid time and
        // the window is expected to show None, so the test follows what this file system offers.
        const QDateTime born = QFileInfo(file).birthTime();
        QCOMPARE(box(*w, "txtCreateTime"),
                 born.isValid() ? born.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("None"));
        QVERIFY(w->findChild<QAction*>(QStringLiteral("mnuMDType_%1").arg(md))->isChecked());
        QVERIFY(w->findChild<QAction*>(QStringLiteral("mnuSHAType_%1").arg(sha))->isChecked());
        QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("完成"));
        QVERIFY(!w->isBusy());
    }

    void progressOfFullFileHash() {
        auto w = open({});
        // Attached after open(), so the list holds only what this hash draws.
        StripRecorder rec;
        rec.attach(w->progressStrip());
        hashNow(*w, path("big32.bin"));
        using S = QPair<QString, double>;
        // The strip is first emptied under the old caption, then each of the three digests runs
        // from 0 to 1 under its own, with 0.5 standing for 16 of the 32 MiB. The last entry
        // changes only the caption: the bar stays full when 完成 appears.
        const QList<S> expected{S("完成", 0),      S("计算MD5", 0),   S("计算MD5", 0.5),   S("计算MD5", 1),
                                S("计算SHA", 0),   S("计算SHA", 0.5), S("计算SHA", 1),     S("计算CRC32", 0),
                                S("计算CRC32", 0.5), S("计算CRC32", 1), S("完成", 1)};
        QCOMPARE(rec.states, expected);

        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("59450445"));
    }

    void smallFileHasNoPartialBar() {
        auto w = open({});
        StripRecorder rec;
        rec.attach(w->progressStrip());
        hashNow(*w, path("k1024.bin"));
        // A file smaller than one drawing step goes from an empty strip to a full one with nothing
        // between.
        for (const auto& state : rec.states) QVERIFY(state.second == 0.0 || state.second == 1.0);
    }

    void stripDrawingPersists() {
        auto w = open({});
        ProgressStrip& strip = w->progressStrip();
        auto* pic = w->findChild<ProgressPicture*>("picProgress");
        auto* holder = w->findChild<QWidget*>("picMain");
        auto* label = w->findChild<QLabel*>("lblProgress");
        // The two captions differ in width, so the label has to be centred anew at each start.
        // Each start also empties the bar.
        for (const QString& text : {QStringLiteral("计算CRC32"), QStringLiteral("完成")}) {
            strip.start(text);
            QCOMPARE(strip.drawnFraction(), 0.0);
            QCOMPARE(label->x(), (holder->width() - label->width()) / 2);
        }
        strip.draw(0.5);
        // A smaller fraction after a larger one changes nothing: the bar does not run backwards,
        // and the drawn part stays at one half.
        strip.draw(0.25);
        QCOMPARE(strip.drawnFraction(), 0.5);
        const QImage image = pic->grab().toImage();
        const int y = pic->height() / 2;
        // With half the bar drawn, the point at a quarter lies inside it and the point at three
        // quarters outside. The height in the middle keeps both clear of the frame.
        QCOMPARE(image.pixelColor(pic->width() / 4, y), ProgressPicture::BarColour());
        QVERIFY(image.pixelColor(pic->width() * 3 / 4, y) != ProgressPicture::BarColour());
        // A repaint paints from the kept state.
        pic->repaint();
        QCOMPARE(pic->grab().toImage().pixelColor(pic->width() / 4, y), ProgressPicture::BarColour());
        strip.clear();
        QVERIFY(pic->grab().toImage().pixelColor(pic->width() / 4, y) != ProgressPicture::BarColour());
    }

    void stringView() {
        // Starts with a hashed file so that the strip is full and the boxes hold something; only
        // then does the switch to the string view have anything to clear.
        auto w = open({QFile::encodeName(path("k1024.bin"))});
        click(*w, "cmdType");
        QVERIFY(w->isStringView());
        QCOMPARE(w->findChild<QPushButton*>("cmdType")->text(), QStringLiteral("计算文件>"));
        QCOMPARE(w->progressStrip().drawnFraction(), 0.0);
        QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("完成"));
        auto* text = w->findChild<QPlainTextEdit*>("txtString");
        // Focus can be checked only where the platform gives the application a focus window;
        // without one the check is passed over.
        QVERIFY(text->hasFocus() || !QApplication::focusWindow());
        text->setPlainText(QStringLiteral("中文"));
        // Both characters take two bytes in code page 936, hence 4 bytes for 2 characters.
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [4字节,2字]"));
        QCOMPARE(box(*w, "txtMd5"), QStringLiteral("BCCE109775E8E1972E9F5FCDA3E12895"));
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("6682F000"));
        click(*w, "optChar_1");
        QVERIFY(w->usesUnicode());
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [4字节,2字]"));
        QCOMPARE(box(*w, "txtMd5"), QStringLiteral("73C6C8CD2F94355EF015E5265D5E65B1"));
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("4002936E"));
        // In the Unicode setting the text is hashed as UTF-16 with the low byte first: U+4E2D
        // gives 2D 4E and U+6587 gives 87 65. The bytes are again four, so the title is unchanged
        // while the digests differ.
        QCOMPARE(box(*w, "txtSha1"), Sha1(QByteArray("\x2d\x4e\x87\x65", 4)));
        click(*w, "optChar_0");

        click(*w, "cmdClear");
        // Clearing leaves the digests of the empty text in the boxes, not blanks, because each
        // change of the text is hashed at once.
        QCOMPARE(box(*w, "txtString"), QString());
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [0字节,0字]"));
        QCOMPARE(box(*w, "txtMd5"), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("00000000"));

        QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
        text->setPlainText(QStringLiteral("old"));
        click(*w, "cmdPaste");
        // Pasting replaces the whole text and does not insert at the cursor, otherwise "old" would
        // still be there.
        QCOMPARE(box(*w, "txtString"), QStringLiteral("abc"));
        QCOMPARE(box(*w, "txtMd5"), Md5("abc"));
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("352441C2"));
        QGuiApplication::clipboard()->clear();
        click(*w, "cmdPaste");
        // With an empty clipboard the paste leaves the text as it was.
        QCOMPARE(box(*w, "txtString"), QStringLiteral("abc"));

        // Back to the file view: six empty boxes; then in again: the text is gone.
        click(*w, "cmdType");
        for (const char* name : {"txtMd5", "txtSha1", "txtCrc32", "txtFileName", "txtCreateTime", "txtModifyTime"})
            QCOMPARE(box(*w, name), QString());
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希"));
        QCOMPARE(w->findChild<QPushButton*>("cmdType")->text(), QStringLiteral("计算字符串>"));
        click(*w, "cmdType");
        QCOMPARE(box(*w, "txtString"), QString());
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [0字节,0字]"));
        QVERIFY(w->usesUnicode() == false);
    }

    // The text is hashed as it stands in the box: a no-break space stays one, and a line
    // break is one line feed.
    void stringViewHashesTheBoxText_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QByteArray>("unicodeBytes");
        // QPlainTextEdit::toPlainText() turns a no-break space into an ordinary one and a line
        // separator into a line feed. The expected bytes keep both, so the digest cannot be taken
        // from that text: here a0 00 must not become 20 00.
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << QByteArray::fromHex("6100a0006200");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QByteArray::fromHex("61000a006200");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QByteArray::fromHex("610028206200");
    }
    void stringViewHashesTheBoxText() {
        QFETCH(QString, pasted);
        QFETCH(QByteArray, unicodeBytes);
        auto w = open({});
        click(*w, "cmdType");
        click(*w, "optChar_1");
        QGuiApplication::clipboard()->setText(pasted);
        click(*w, "cmdPaste");
        QCOMPARE(box(*w, "txtMd5"), Md5(unicodeBytes));
        // The byte count in the title is that of code page 936 even while Unicode is chosen, so it
        // can differ from the 6 bytes that go into the digest.
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [%1字节,3字]").arg(Cp936Length(pasted)));
    }

    void stringViewLowerCase() {
        auto w = open({}, {true, true});
        // The lower-case setting already applies to the empty text hashed at the start, and then
        // to what is typed later.
        QCOMPARE(box(*w, "txtSha1"), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
        w->findChild<QPlainTextEdit*>("txtString")->setPlainText(QStringLiteral("abc"));
        QCOMPARE(box(*w, "txtMd5"), Md5("abc").toLower());
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("352441c2"));
    }

    void menusInFileView() {
        auto w = open({});
        // MD2 is checked by its label alone, as QCryptographicHash offers no MD2 to compare a
        // digest with.
        choose(*w, "mnuMDType_2"); // nothing hashed yet: label and mark only
        QCOMPARE(caption(*w, "lblMain_0"), QStringLiteral("MD2"));
        QCOMPARE(box(*w, "txtMd5"), QString());
        hashNow(*w, path("k1024.bin"));
        const QString sha = box(*w, "txtSha1");
        const QString crc = box(*w, "txtCrc32");
        choose(*w, "mnuMDType_1");
        QVERIFY(settle(*w));
        QCOMPARE(CheckerSettings.mdAlgorithm, 1);
        QCOMPARE(caption(*w, "lblMain_0"), QStringLiteral("MD4"));
        QCOMPARE(box(*w, "txtMd5"), Hex(QByteArray(1024, 'a'), QCryptographicHash::Md4));
        // Changing the MD algorithm replaces only the first digest; the other two must still read
        // as they did before.
        QCOMPARE(box(*w, "txtSha1"), sha);
        QCOMPARE(box(*w, "txtCrc32"), crc);
        // After a change of one algorithm the strip keeps the caption of that digest and does not
        // go on to 完成, unlike after a full hash.
        QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("计算MD4"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->findChild<QAction*>(QStringLiteral("mnuMDType_%1").arg(i))->isChecked(), i == 1);
        choose(*w, "mnuSHAType_3");
        QVERIFY(settle(*w));
        QCOMPARE(CheckerSettings.shaAlgorithm, 3);
        QCOMPARE(box(*w, "txtSha1"), Hex(QByteArray(1024, 'a'), QCryptographicHash::Sha512));
        QCOMPARE(caption(*w, "lblMain_1"), QStringLiteral("SHA512"));
        // The strip says only SHA without the variant, whereas the label names SHA512 in full. The
        // MD caption above does carry its variant.
        QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("计算SHA"));
        QCOMPARE(w->progressStrip().drawnFraction(), 1.0);
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希 [1024字节]"));
    }

    void menusInStringView() {
        auto w = open({}, {true});
        w->findChild<QPlainTextEdit*>("txtString")->setPlainText(QStringLiteral("abc"));
        choose(*w, "mnuSHAType_3");
        // No settle() is needed here: in the string view the new digest is there as soon as the
        // menu item returns.
        QCOMPARE(box(*w, "txtSha1"), Hex("abc", QCryptographicHash::Sha512));
        QCOMPARE(box(*w, "txtMd5"), Md5("abc"));
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [3字节,3字]"));
    }

    void copyReport_data() {
        QTest::addColumn<QString>("file");   // hashed at start; empty: none
        QTest::addColumn<bool>("toString");  // then into the string view with "abc"
        QTest::addColumn<bool>("andBack");   // and back to the file view
        QTest::addColumn<QString>("expected");
        const QString crlf = QStringLiteral("\r\n");
        const QString empty = path("empty.bin");
        // The file was created during this run, so its times are read from the file and put in the
        // format the window uses.
        const QString t = QFileInfo(empty).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime born = QFileInfo(empty).birthTime();
        const QString b = born.isValid() ? born.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("None");
        QTest::newRow("empty file") << empty << false << false
                                    << "MD5: D41D8CD98F00B204E9800998ECF8427E" + crlf +
                                           "SHA1: DA39A3EE5E6B4B0D3255BFEF95601890AFD80709" + crlf + "CRC32: 00000000" +
                                           crlf + "文件: " + empty + crlf + "大小: [0字节]" + crlf + "创建时间: " + b +
                                           crlf + "修改时间: " + t + crlf;
        QTest::newRow("missing file") << path("nothere") << false << false
                                      << "MD5: None" + crlf + "SHA1: None" + crlf + "CRC32: None" + crlf + "文件: " +
                                             path("nothere") + crlf + "大小: [无法获取文件大小]" + crlf +
                                             "创建时间: None" + crlf + "修改时间: None" + crlf;
        // In the string view the report stops after the three digests: there is no file name, size
        // or time to give.
        QTest::newRow("string view") << QString() << true << false
                                     << "MD5: 900150983CD24FB0D6963F7D28E17F72" + crlf +
                                            "SHA1: A9993E364706816ABA3E25717850C26C9CD0D89D" + crlf +
                                            "CRC32: 352441C2" + crlf;
        // Going to the string view and back drops the file's results, so the report has its seven
        // labels with nothing after them, the size included.
        QTest::newRow("back from the string view")
            << empty << true << true
            << "MD5: " + crlf + "SHA1: " + crlf + "CRC32: " + crlf + "文件: " + crlf + "大小: " + crlf + "创建时间: " +
                   crlf + "修改时间: " + crlf;
    }
    void copyReport() {
        QFETCH(QString, file);
        QFETCH(bool, toString);
        QFETCH(bool, andBack);
        QFETCH(QString, expected);
        auto w = open(file.isEmpty() ? QByteArrayList{} : QByteArrayList{QFile::encodeName(file)});
        if (toString) {
            click(*w, "cmdType");
            w->findChild<QPlainTextEdit*>("txtString")->setPlainText(QStringLiteral("abc"));
        }
        if (andBack) click(*w, "cmdType");
        click(*w, "cmdCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void copyHash_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("MD") << 0 << QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
        QTest::newRow("SHA") << 1 << QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D");
        QTest::newRow("CRC") << 2 << QStringLiteral("352441C2");
        // An index of -1 stands for a window with nothing hashed; the first copy button is then
        // used.
        QTest::newRow("empty box") << -1 << QString();
    }
    void copyHash() {
        QFETCH(int, index);
        QFETCH(QString, expected);
        auto w = open(index < 0 ? QByteArrayList{} : QByteArrayList{QFile::encodeName(path("bare.txt"))});
        // A known text goes on the clipboard first. In the empty-box row it has to disappear,
        // which shows that copying an empty box replaces the clipboard and is not skipped.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        click(*w, QStringLiteral("cmdCopyHash_%1").arg(qMax(index, 0)));
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void drops() {
        auto w = open({}, {true}); // string view in front: a drop switches to the file view
        // Two files: nothing happens.
        drop(w.get(), {QUrl::fromLocalFile(path("bare.txt")), QUrl::fromLocalFile(path("k1024.bin"))});
        // A drop is taken up later from the event loop, so the loop must run for a moment before
        // "nothing happened" means anything.
        QTest::qWait(20);
        QVERIFY(w->isStringView());
        // A folder: nothing happens.
        drop(w.get(), {QUrl::fromLocalFile(path("sub"))});
        QTest::qWait(20);
        QVERIFY(w->isStringView());
        // One file dropped on the text box reaches the window; it is not pasted as text.
        drop(w->findChild<QPlainTextEdit*>("txtString")->viewport(), {QUrl::fromLocalFile(path("bare.txt"))});
        // The name appears together with the results, so once it is there the window must no
        // longer be busy.
        QTRY_COMPARE(box(*w, "txtFileName"), path("bare.txt"));
        QVERIFY(!w->isBusy());
        QVERIFY(!w->isStringView());
        QCOMPARE(box(*w, "txtMd5"), Md5("abc"));
        QCOMPARE(box(*w, "txtString"), QString());
        // A name that is not UTF-8 keeps its bytes.
        const QByteArray raw = QFile::encodeName(dir_.path()) + "/\xff\xfe.bin";
        // The file is made with the system's own call because its name cannot be written as a
        // QString without losing bytes.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "xyz", 3), ssize_t(3));
        ::close(fd);
        // Percent encoding carries the bytes through the URL, FF as %FF, while the slashes are
        // left as they are so that the path keeps its parts.
        drop(w.get(), {QUrl::fromEncoded("file://" + QByteArray(raw).toPercentEncoding("/"))});
        QTRY_COMPARE(box(*w, "txtMd5"), Md5("xyz"));
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希 [3字节]"));
        // Removed by its bytes for the same reason it was created that way.
        QCOMPARE(::unlink(raw.constData()), 0);
    }

    void backgroundDrag_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("onControl");
        QTest::addColumn<bool>("moves");
        // The rows spell out the rule: left button, neither Shift nor Ctrl, on bare background.
        // Alt makes no difference.
        QTest::newRow("left") << int(Qt::LeftButton) << 0 << false << true;
        QTest::newRow("left+alt") << int(Qt::LeftButton) << int(Qt::AltModifier) << false << true;
        QTest::newRow("left+shift") << int(Qt::LeftButton) << int(Qt::ShiftModifier) << false << false;
        QTest::newRow("left+ctrl") << int(Qt::LeftButton) << int(Qt::ControlModifier) << false << false;
        QTest::newRow("right") << int(Qt::RightButton) << 0 << false << false;
        QTest::newRow("on a control") << int(Qt::LeftButton) << 0 << true << false;
    }
    void backgroundDrag() {
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QFETCH(bool, onControl);
        QFETCH(bool, moves);
        auto w = open({});
        // Between the strip and the bottom buttons lies bare background.
        const QPointF at = onControl ? QPointF(w->findChild<QWidget*>("cmdCopy")->geometry().center()) : QPointF(200, 235);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::MouseButton(button),
                          Qt::MouseButtons(button), Qt::KeyboardModifiers(modifiers));
        // The event is only judged, not sent: the test asks for the decision and no window is
        // moved.
        QCOMPARE(file_drop::IsBackgroundDrag(w.get(), press), moves);
    }

    void f4WithModifierIsSwallowed_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("reachesControl");
        // F4 is stopped with Shift, Ctrl or Alt but passes on its own. The last row shows that it
        // is the key that counts, as Shift with F5 still gets through.
        QTest::newRow("F4") << int(Qt::Key_F4) << 0 << true;
        QTest::newRow("Shift+F4") << int(Qt::Key_F4) << int(Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier) << false;
        QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << false;
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << int(Qt::ShiftModifier) << true;
    }
    void f4WithModifierIsSwallowed() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, reachesControl);
        auto w = open({}, {true});
        auto* text = w->findChild<QPlainTextEdit*>("txtString");
        // Qt runs the filters of the application before those of the object, so a press stopped by
        // the application does not reach this counter. It returns false and lets the events it
        // sees go on.
        struct Counter : QObject {
            int presses = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyPress) ++presses;
                return false;
            }
        } counter;
        text->installEventFilter(&counter);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QApplication::sendEvent(text, &press);
        QCOMPARE(counter.presses > 0, reachesControl);
    }

    // The user's close during a read is refused without a word; the read goes on, its
    // results are shown, and a close after it goes ahead and ends the program.
    void userCloseDuringReadIsRefused() {
        auto w = open({});
        w->hashFile(path("big256.bin"));
        QVERIFY(midRead(*w));
        // close() returns false when the window ignores the close event. The window must stay
        // visible, with nothing saved and no end asked for.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(saves_, 0);
        QCOMPARE(quits_, 0);
        QVERIFY(settle(*w));
        QCOMPARE(box(*w, "txtMd5"), Md5(QByteArray(256 << 20, '\0')));
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希 [268435456字节]"));
        // The same call goes through once the read is over, and it saves and quits exactly once.
        QVERIFY(w->close());
        QCOMPARE(saves_, 1);
        QCOMPARE(quits_, 1);
    }

    // Any quit of the application during the read of a large file (a session's Die comes as
    // one) ends the program as a session end does: the read is cancelled, Set.ini is written,
    // the window is gone and the event loop ends, all at once. Qt would close the window
    // first, and the window refuses that close as it refuses the user's.
    void quitDuringReadEndsAtOnce_data() {
        QTest::addColumn<bool>("dropped"); // else opened
        QTest::addColumn<int>("how");      // 0 quit(), 1 quit() from another thread, 2 a Quit event
        for (const bool dropped : {false, true}) {
            const char* source = dropped ? "dropped" : "opened";
            QTest::addRow("%s, quit()", source) << dropped << 0;
            QTest::addRow("%s, quit() from another thread", source) << dropped << 1;
            QTest::addRow("%s, Quit event (a session's Die)", source) << dropped << 2;
        }
    }
    void quitDuringReadEndsAtOnce() {
        QFETCH(bool, dropped);
        QFETCH(int, how);
        const QString ini = ConfigPath();
        // The file is deleted in the next step, so its path is first compared with the
        // configuration folder named in the environment.
        QVERIFY(ini.startsWith(QFile::decodeName(qgetenv("XDG_CONFIG_HOME"))));
        // With the old file gone, whatever is read at the end was written by this quit.
        QFile::remove(ini);
        realSave_ = true;
        // init() does not reset realSave_, and a failed check leaves the function early, so the
        // guard switches it off on each way out.
        const auto restore = qScopeGuard([this] { realSave_ = false; });
        // The three values differ from the defaults, so finding them in the file proves that the
        // settings in use were written.
        auto w = open({}, {false, true, 1, 2});
        if (dropped)
            drop(w.get(), {QUrl::fromLocalFile(path("big4g.bin"))});
        else
            w->hashFile(path("big4g.bin"));
        QTRY_VERIFY(w->isBusy()); // a drop is taken up from the event loop
        QVERIFY(midRead(*w));
        // The pointer turns null when the job is deleted, which is how the test later learns that
        // the cancelled read has ended.
        QPointer<FileJob> job = w->findChild<FileJob*>();
        QVERIFY(job && job->isRunning());

        QElapsedTimer clock;
        std::thread quitter; // Qt delivers its quit synchronously: not joined inside the loop
        // A timer of 0 fires only once exec() is running, so the quit arrives inside the event
        // loop and the clock measures from there.
        QTimer::singleShot(0, qApp, [&clock, &quitter, how] {
            clock.start();
            if (how == 0) QCoreApplication::quit();
            if (how == 1) quitter = std::thread([] { QCoreApplication::quit(); });
            if (how == 2) {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            }
        });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        // If the quit is not obeyed, this ends the loop after 5 seconds with status 1. The test
        // then fails on the status and does not hang.
        connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        giveUp.start(5000);
        const int status = QCoreApplication::exec();
        const qint64 took = clock.elapsed();
        giveUp.stop();
        // Only the variant with the other thread has something to join. A std::thread that is
        // destroyed while still joinable ends the whole process.
        if (quitter.joinable()) quitter.join();

        qInfo("quit during the read: event loop ended after %lld ms, status %d", took, status);
        QCOMPARE(status, 0);
        // 300 ms is far too short to hash the rest of 4 GiB, so an end that waited for the read
        // would not pass.
        QVERIFY2(took < 300, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QVERIFY(!w->isVisible());
        QCOMPARE(saves_, 1);
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY2(saved.contains("LowerHash=1") && saved.contains("MDHashType=1") && saved.contains("SHAHashType=2"),
                 saved.constData());
        // The job is deleted from the event loop, which no longer runs after exec(), so the wait
        // here has to run it again.
        QTRY_VERIFY(!job); // cancelled: it ends without finishing the file
        QVERIFY(!w->isBusy());
        QCOMPARE(box(*w, "txtMd5"), QString()); // nothing of the cancelled read is shown
        QCOMPARE(box(*w, "txtFileName"), QString());
        // Checked again after the job is gone: its end must not cause a second save.
        QCOMPARE(saves_, 1);
    }

    // A close that comes before a drop was handed on (the drop is answered at once, its
    // file taken up from the event loop) ends everything: no read starts after it.
    void closeRightAfterDropStartsNoRead() {
        auto w = open({});
        drop(w.get(), {QUrl::fromLocalFile(path("big4g.bin"))});
        // The read has not begun yet, so the window is not busy and accepts the close.
        QVERIFY(w->close());
        QCOMPARE(quits_, 1);
        // Gives the event loop time to deliver the waiting drop, which must now come to nothing.
        QTest::qWait(50);
        QVERIFY(!w->isBusy());
        QVERIFY(!w->findChild<FileJob*>());
        QCOMPARE(box(*w, "txtFileName"), QString());
        QCOMPARE(saves_, 1);
    }

    // A letter case saved in 选项 during a read is the case the read's digests come out
    // in; the shown ones change at once, and so does the topmost state.
    void optionsSavedDuringReadApply() {
        auto w = open({QFile::encodeName(path("bare.txt"))});
        QCOMPARE(box(*w, "txtMd5"), Md5("abc"));
        w->hashFile(path("big256.bin"));
        QVERIFY(midRead(*w));
        click(*w, "cmdSet");
        // click() returns while the dialog is open, so the test can go on working in it. The
        // dialog may be deleted when it closes, hence a pointer that turns null, and both outcomes
        // are accepted after the save.
        QPointer<OptionsDialog> options = dialogOf<OptionsDialog>(*w);
        QVERIFY(options);
        QCOMPARE(options->windowModality(), Qt::WindowModal);
        options->findChild<QCheckBox*>("chkLowerHash")->setChecked(true);
        options->findChild<QCheckBox*>("chkAlwaysOnTop")->setChecked(true);
        click(*w, "cmdSave"); // the dialog's own
        QVERIFY(!options || !options->isVisible());
        QVERIFY(w->isBusy());
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(box(*w, "txtMd5"), Md5("abc").toLower()); // the shown digest at once
        QVERIFY(settle(*w));
        const QByteArray zeros(256 << 20, '\0');
        // The read began under upper case, yet its digests must come out in lower case: the
        // setting is looked at when the results are shown, not when the read starts.
        QCOMPARE(box(*w, "txtMd5"), Md5(zeros).toLower());
        QCOMPARE(box(*w, "txtSha1"), Sha1(zeros).toLower());
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("2a0e7dbb"));
    }

    // 比较 and the copy buttons during a read act on the digests shown, those of the
    // file before; the dialog opens over the window without stopping the read.
    void compareAndCopyDuringReadUseShownValues() {
        auto w = open({QFile::encodeName(path("bare.txt"))});
        const QString crlf = QStringLiteral("\r\n");
        w->hashFile(path("big256.bin"));
        QVERIFY(midRead(*w));
        click(*w, "cmdCopyHash_0");
        QCOMPARE(QGuiApplication::clipboard()->text(), Md5("abc"));
        click(*w, "cmdCopy");
        QVERIFY(QGuiApplication::clipboard()->text().startsWith("MD5: " + Md5("abc") + crlf));
        // The report names the file the shown digests belong to, not the one being read, so name
        // and digests stay a pair.
        QVERIFY(QGuiApplication::clipboard()->text().contains("文件: " + path("bare.txt") + crlf));
        click(*w, "cmdCompare");
        auto* compare = dialogOf<CompareDialog>(*w);
        QVERIFY(compare);
        QVERIFY(w->isBusy());
        QCOMPARE(compare->findChild<QLineEdit*>("txtHash_0")->text(), Md5("abc"));
        QCOMPARE(compare->findChild<QLineEdit*>("txtHash_2")->text(), QStringLiteral("352441C2"));
        QVERIFY(settle(*w)); // with the dialog open
        // The dialog keeps the values it was opened with; the results that arrive behind it do not
        // replace them.
        QCOMPARE(compare->findChild<QLineEdit*>("txtHash_0")->text(), Md5("abc"));
        compare->close();
        QCOMPARE(box(*w, "txtFileName"), path("big256.bin"));
    }

    // 关于 opens during a read, and the strip goes on moving while it is open.
    void aboutDuringReadStripMoves() {
        auto w = open({});
        // The 4 GiB file keeps the read going for as long as the dialog is looked at.
        w->hashFile(path("big4g.bin"));
        QVERIFY(midRead(*w));
        click(*w, "cmdAbout");
        auto* about = dialogOf<AboutBox>(*w);
        QVERIFY(about);
        QCOMPARE(QApplication::activeModalWidget(), about);
        const double before = w->progressStrip().drawnFraction();
        QTRY_VERIFY_WITH_TIMEOUT(w->progressStrip().drawnFraction() > before, 10000);
        QVERIFY(about->isVisible());
        QVERIFY(w->isBusy());
        about->close();
        // Ends the read at once; waiting for 4 GiB to finish would only slow the test down.
        w->endSession();
    }

    // A drop, 打开... and an algorithm change during a read wait, and run in that order
    // after it; the menu's mark stays with the label until the change is made.
    void actionsDuringReadRunInOrderAfter() {
        auto w = open({});
        QList<QPair<QString, QString>> shown; // (file, MD box) each time a file's results go in
        // The MD box is read at the moment the name changes, so the window has to fill the digest
        // before the name. In the other order each pair would hold the digest of the file before.
        connect(w->findChild<QLineEdit*>("txtFileName"), &QLineEdit::textChanged, this,
                [&](const QString& name) { shown.append({name, box(*w, "txtMd5")}); });
        int asked = 0;
        dialogs::SetFileDialogHook([&](QWidget*, const QString&, const QString&, bool) {
            ++asked;
            return QStringList{path("k1024.bin")};
        });
        // The hook refers to local variables of this test, so it must be gone before they are,
        // also when a check fails half-way.
        const auto restore = qScopeGuard([] { dialogs::SetFileDialogHook({}); });
        w->hashFile(path("big256.bin"));
        QVERIFY(midRead(*w));
        drop(w.get(), {QUrl::fromLocalFile(path("bare.txt"))});
        QTest::qWait(1); // the drop is taken up from the event loop
        click(*w, "cmdOpen");
        QCOMPARE(asked, 0); // the dialog waits too
        choose(*w, "mnuSHAType_1");
        // Label and mark still say SHA1, which fits the digests on screen; changing them now would
        // put a wrong name beside the old value.
        QCOMPARE(caption(*w, "lblMain_1"), QStringLiteral("SHA1"));
        QVERIFY(w->findChild<QAction*>("mnuSHAType_0")->isChecked());
        QVERIFY(!w->findChild<QAction*>("mnuSHAType_1")->isChecked());
        QVERIFY(w->isBusy());

        // Three results are due: the running read, then the dropped file, then the one chosen in
        // the dialog. The pairs below show both their order and that none was left out.
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 3, 30000);
        QCOMPARE(shown[0], qMakePair(path("big256.bin"), Md5(QByteArray(256 << 20, '\0'))));
        QCOMPARE(shown[1], qMakePair(path("bare.txt"), Md5("abc")));
        QCOMPARE(shown[2], qMakePair(path("k1024.bin"), Md5(QByteArray(1024, 'a'))));
        QCOMPARE(asked, 1);
        // The algorithm change was asked for last, so it comes after the third file and applies to
        // that file: the SHA256 below is that of k1024.bin.
        QTRY_COMPARE(caption(*w, "lblMain_1"), QStringLiteral("SHA256"));
        QVERIFY(settle(*w));
        QVERIFY(w->findChild<QAction*>("mnuSHAType_1")->isChecked());
        QVERIFY(!w->findChild<QAction*>("mnuSHAType_0")->isChecked());
        QCOMPARE(box(*w, "txtSha1"), Hex(QByteArray(1024, 'a'), QCryptographicHash::Sha256));
        QCOMPARE(box(*w, "txtFileName"), path("k1024.bin"));
    }

    void openButton() {
        auto w = open({});
        QString asked;
        dialogs::SetFileDialogHook([&](QWidget*, const QString& title, const QString&, bool multi) {
            asked = title;
            // A file is returned only when a single one is asked for. If the window allowed
            // several, it would get an empty list and the digest check would fail.
            return multi ? QStringList() : QStringList{path("bare.txt")};
        });
        click(*w, "cmdOpen");
        QCOMPARE(asked, QStringLiteral("打开文件"));
        QVERIFY(settle(*w));
        QCOMPARE(box(*w, "txtMd5"), Md5("abc"));
        // An empty list is what a cancelled dialog gives; the file shown before must stay.
        dialogs::SetFileDialogHook([](QWidget*, const QString&, const QString&, bool) { return QStringList(); });
        click(*w, "cmdOpen");
        QCOMPARE(box(*w, "txtFileName"), path("bare.txt"));
        // The hook is shared by the whole process, so it is removed for the tests that follow.
        dialogs::SetFileDialogHook({});
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The class
// with Q_OBJECT is defined in a source file and not in a header, so its generated code has to be
// included below.
QTEST_MAIN(CheckerMainTest)
#include "checker_main_test.moc"
