// Kestrune's main window driven by its control names, offscreen.
#include "config.h"
#include "crc32.h"
#include "dialogs.h"
#include "dragfile.h"
#include "frm_main.h"
#include "textbytes.h"
#include "toolkit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDateTime>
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
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct SettingsCase {
    bool calcString = false;
    bool lowerHash = false;
    int md = 0;
    int sha = 0;
};

QString Hex(const QByteArray& data, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex().toUpper());
}

QString Md5(const QByteArray& data) { return Hex(data, QCryptographicHash::Md5); }
QString Sha1(const QByteArray& data) { return Hex(data, QCryptographicHash::Sha1); }

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A file of zeros that takes no disk space.
bool SparseFile(const QString& path, qint64 size) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

// Records (caption, drawn fraction) after every drawing operation, without repeats.
struct StripRecorder {
    QList<QPair<QString, double>> states;
    void attach(ProgressStrip& strip) {
        strip.setObserver([this, &strip](const char* op) {
            if (qstrcmp(op, "YieldToEvents") == 0) return;
            const QPair<QString, double> now(strip.caption(), strip.drawnFraction());
            if (states.isEmpty() || states.last() != now) states.append(now);
        });
    }
};

} // namespace

class CheckerMainTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int saves_ = 0;

    QString path(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<frm_Main> open(const QByteArrayList& args, SettingsCase settings = {}) {
        MainWindowSetup setup;
        setup.arguments = args;
        setup.programFolder = dir_.path();
        setup.loadConfig = [settings] {
            CheckerSettings = {};
            CheckerSettings.CalcString = settings.calcString;
            CheckerSettings.LowerHash = settings.lowerHash;
            CheckerSettings.MDHashType = settings.md;
            CheckerSettings.SHAHashType = settings.sha;
        };
        setup.saveConfig = [this] { ++saves_; };
        auto w = std::make_unique<frm_Main>(std::move(setup));
        w->Form_Load();
        return w;
    }

    static QString box(frm_Main& w, const char* name) {
        if (auto* edit = w.findChild<QLineEdit*>(QLatin1String(name))) return edit->text();
        return w.findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText();
    }
    static QString title(frm_Main& w, const char* name) { return w.findChild<QGroupBox*>(QLatin1String(name))->title(); }
    static QString caption(frm_Main& w, const char* name) { return w.findChild<QLabel*>(QLatin1String(name))->text(); }
    static void click(frm_Main& w, const QString& name) {
        auto* button = w.findChild<QAbstractButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void choose(frm_Main& w, const QString& item) {
        auto* action = w.findChild<QAction*>(item);
        QVERIFY2(action, qPrintable(item));
        action->trigger();
    }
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
        QVERIFY(WriteFile(path("a b.txt"), "abc"));
        QVERIFY(WriteFile(path("bare.txt"), "abc"));
        QVERIFY(WriteFile(path("empty.bin"), QByteArray()));
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(SparseFile(path("big32.bin"), qint64(32) << 20));
        QVERIFY(SparseFile(path("big64.bin"), qint64(64) << 20));
        mod_Dialog::SetMessageHook([](QWidget*, const QString&, const QString&, mod_Dialog::MsgIcon) {});
    }

    void init() { saves_ = 0; }

    void commandLineFile_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("quoted, split at the blank") << QByteArrayList{"\"/x/a", "b.txt\""} << QByteArray("/x/a b.txt");
        QTest::newRow("blanks trimmed") << QByteArrayList{"  /x/y  "} << QByteArray("/x/y");
        QTest::newRow("bare name") << QByteArrayList{"\"bare.txt\""} << QByteArray("/prog/bare.txt");
        QTest::newRow("not UTF-8") << QByteArrayList{"\"\xff\xfe.bin\""} << QByteArray("/prog/\xff\xfe.bin");
        QTest::newRow("only quotes") << QByteArrayList{"\"\""} << QByteArray();
        QTest::newRow("none") << QByteArrayList{} << QByteArray();
    }
    void commandLineFile() {
        QFETCH(QByteArrayList, args);
        QFETCH(QByteArray, expected);
        QCOMPARE(CommandLineFile(args, QStringLiteral("/prog")), expected);
    }

    void startup_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<bool>("calcString");
        QTest::addColumn<bool>("stringView");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("frameCaption");
        QTest::addColumn<QString>("md5");
        const QByteArray d = QFile::encodeName(dir_.path());
        const QString abc = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
        QTest::newRow("quoted path, CalcString ignored")
            << QByteArrayList{"\"" + d + "/a", "b.txt\""} << true << false << path("a b.txt")
            << QStringLiteral("计算文件哈希 [3字节]") << abc;
        QTest::newRow("bare name from the program folder")
            << QByteArrayList{"bare.txt"} << false << false << path("bare.txt") << QStringLiteral("计算文件哈希 [3字节]")
            << abc;
        QTest::newRow("folder: empty file view") << QByteArrayList{d + "/sub"} << true << false << QString()
                                                 << QStringLiteral("计算文件哈希") << QString();
        QTest::newRow("missing file") << QByteArrayList{d + "/nothere"} << false << false << path("nothere")
                                      << QStringLiteral("计算文件哈希 [无法获取文件大小]") << QStringLiteral("None");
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
        QCOMPARE(w->findChild<QWidget*>("fraCalcText")->isVisible(), stringView);
        QCOMPARE(w->findChild<QWidget*>("fraCalcFile")->isVisible(), !stringView);
        if (md5 == QLatin1String("None")) {
            for (const char* name : {"txtSha1", "txtCrc32", "txtCreateTime", "txtModifyTime"})
                QCOMPARE(box(*w, name), QStringLiteral("None"));
            QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("完成"));
        }
    }

    void windowShape() {
        auto w = open({});
        QCOMPARE(w->size(), QSize(457, 266));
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
            SetTopmost(w.get(), on);
            QCOMPARE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
            QVERIFY(w->isVisible());
            QCOMPARE(w->geometry(), before);
        }
        // Flattened locked boxes keep their button-face background.
        auto* md = w->findChild<QLineEdit*>("txtMd5");
        const QImage image = md->grab().toImage();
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
        QTest::addColumn<int>("mdAlg");
        QTest::addColumn<int>("shaAlg");
        QTest::newRow("MD5 SHA1 upper") << 0 << 0 << false << "MD5" << "SHA1" << int(QCryptographicHash::Md5)
                                        << int(QCryptographicHash::Sha1);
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
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);

        auto w = open({QFile::encodeName(file)}, {false, lower, md, sha});
        auto cased = [lower](QString s) { return lower ? s.toLower() : s; };
        const QByteArray data(1024, 'a');
        QCOMPARE(caption(*w, "lblMain_0"), mdLabel);
        QCOMPARE(caption(*w, "lblMain_1"), shaLabel);
        QCOMPARE(box(*w, "txtMd5"), cased(Hex(data, QCryptographicHash::Algorithm(mdAlg))));
        QCOMPARE(box(*w, "txtSha1"), cased(Hex(data, QCryptographicHash::Algorithm(shaAlg))));
        QCOMPARE(box(*w, "txtCrc32"), cased(QStringLiteral("7C5597B9")));
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希 [1024字节]"));
        QCOMPARE(box(*w, "txtModifyTime"), QStringLiteral("2013-09-07 09:05:03"));
        const QDateTime born = QFileInfo(file).birthTime();
        QCOMPARE(box(*w, "txtCreateTime"),
                 born.isValid() ? born.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("None"));
        QVERIFY(w->findChild<QAction*>(QStringLiteral("mnuMDType_%1").arg(md))->isChecked());
        QVERIFY(w->findChild<QAction*>(QStringLiteral("mnuSHAType_%1").arg(sha))->isChecked());
        QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("完成"));
        QVERIFY(!w->isBusy());
    }

    void fileTimes() {
        QCOMPARE(FormatFileTime(0), QStringLiteral("None"));
        const QDateTime local(QDate(2013, 9, 7), QTime(8, 5, 9));
        QCOMPARE(FormatFileTime(FileTimeFromUnix(local.toSecsSinceEpoch(), 999999999)),
                 QStringLiteral("2013-09-07 08:05:09"));
        QCOMPARE(GetModifyTime(QFile::encodeName(path("nothere"))), QStringLiteral("None"));
        QCOMPARE(GetCreateTime(QFile::encodeName(path("nothere"))), QStringLiteral("None"));
    }

    void progressOfFullFileHash() {
        auto w = open({});
        StripRecorder rec;
        rec.attach(w->progressStrip());
        w->ShellCalcFileHash(path("big32.bin"));
        using S = QPair<QString, double>;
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
        w->ShellCalcFileHash(path("k1024.bin"));
        for (const auto& state : rec.states) QVERIFY(state.second == 0.0 || state.second == 1.0);
    }

    void stripDrawingPersists() {
        auto w = open({});
        ProgressStrip& strip = w->progressStrip();
        auto* pic = w->findChild<ProgressPicture*>("picProgress");
        auto* holder = w->findChild<QWidget*>("picMain");
        auto* label = w->findChild<QLabel*>("lblProgress");
        for (const QString& text : {QStringLiteral("计算CRC32"), QStringLiteral("完成")}) {
            strip.StartProgress(text);
            QCOMPARE(strip.drawnFraction(), 0.0);
            QCOMPARE(label->x(), (holder->width() - label->width()) / 2);
        }
        strip.DrawProgress(0.5);
        strip.DrawProgress(0.25);
        QCOMPARE(strip.drawnFraction(), 0.5);
        const QImage image = pic->grab().toImage();
        const int y = pic->height() / 2;
        QCOMPARE(image.pixelColor(pic->width() / 4, y), ProgressPicture::BarColour());
        QVERIFY(image.pixelColor(pic->width() * 3 / 4, y) != ProgressPicture::BarColour());
        // A repaint paints from the kept state.
        pic->repaint();
        QCOMPARE(pic->grab().toImage().pixelColor(pic->width() / 4, y), ProgressPicture::BarColour());
        strip.ClearProgress();
        QVERIFY(pic->grab().toImage().pixelColor(pic->width() / 4, y) != ProgressPicture::BarColour());
    }

    void stringView() {
        auto w = open({QFile::encodeName(path("k1024.bin"))});
        click(*w, "cmdType");
        QVERIFY(w->isStringView());
        QCOMPARE(w->findChild<QPushButton*>("cmdType")->text(), QStringLiteral("计算文件>"));
        QCOMPARE(w->progressStrip().drawnFraction(), 0.0);
        QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("完成"));
        auto* text = w->findChild<QPlainTextEdit*>("txtString");
        QVERIFY(text->hasFocus() || !QApplication::focusWindow());
        text->setPlainText(QStringLiteral("中文"));
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [4字节,2字]"));
        QCOMPARE(box(*w, "txtMd5"), QStringLiteral("BCCE109775E8E1972E9F5FCDA3E12895"));
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("6682F000"));
        click(*w, "optChar_1");
        QVERIFY(w->usesUnicode());
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [4字节,2字]"));
        QCOMPARE(box(*w, "txtMd5"), QStringLiteral("73C6C8CD2F94355EF015E5265D5E65B1"));
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("4002936E"));
        QCOMPARE(box(*w, "txtSha1"), Sha1(QByteArray("\x2d\x4e\x87\x65", 4)));
        click(*w, "optChar_0");

        click(*w, "cmdClear");
        QCOMPARE(box(*w, "txtString"), QString());
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [0字节,0字]"));
        QCOMPARE(box(*w, "txtMd5"), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("00000000"));

        QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
        text->setPlainText(QStringLiteral("old"));
        click(*w, "cmdPaste");
        QCOMPARE(box(*w, "txtString"), QStringLiteral("abc"));
        QCOMPARE(box(*w, "txtMd5"), Md5("abc"));
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("352441C2"));
        QGuiApplication::clipboard()->clear();
        click(*w, "cmdPaste");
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
        QCOMPARE(title(*w, "fraCalcText"), QStringLiteral("计算字符串哈希 [%1字节,3字]").arg(AnsiLength(pasted)));
    }

    void stringViewLowerCase() {
        auto w = open({}, {true, true});
        QCOMPARE(box(*w, "txtSha1"), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
        w->findChild<QPlainTextEdit*>("txtString")->setPlainText(QStringLiteral("abc"));
        QCOMPARE(box(*w, "txtMd5"), Md5("abc").toLower());
        QCOMPARE(box(*w, "txtCrc32"), QStringLiteral("352441c2"));
    }

    void menusInFileView() {
        auto w = open({});
        choose(*w, "mnuMDType_2"); // nothing hashed yet: label and mark only
        QCOMPARE(caption(*w, "lblMain_0"), QStringLiteral("MD2"));
        QCOMPARE(box(*w, "txtMd5"), QString());
        w->ShellCalcFileHash(path("k1024.bin"));
        const QString sha = box(*w, "txtSha1");
        const QString crc = box(*w, "txtCrc32");
        choose(*w, "mnuMDType_1");
        QCOMPARE(CheckerSettings.MDHashType, 1);
        QCOMPARE(caption(*w, "lblMain_0"), QStringLiteral("MD4"));
        QCOMPARE(box(*w, "txtMd5"), Hex(QByteArray(1024, 'a'), QCryptographicHash::Md4));
        QCOMPARE(box(*w, "txtSha1"), sha);
        QCOMPARE(box(*w, "txtCrc32"), crc);
        QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("计算MD4"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->findChild<QAction*>(QStringLiteral("mnuMDType_%1").arg(i))->isChecked(), i == 1);
        choose(*w, "mnuSHAType_3");
        QCOMPARE(CheckerSettings.SHAHashType, 3);
        QCOMPARE(box(*w, "txtSha1"), Hex(QByteArray(1024, 'a'), QCryptographicHash::Sha512));
        QCOMPARE(caption(*w, "lblMain_1"), QStringLiteral("SHA512"));
        QCOMPARE(caption(*w, "lblProgress"), QStringLiteral("计算SHA"));
        QCOMPARE(w->progressStrip().drawnFraction(), 1.0);
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希 [1024字节]"));
    }

    void menusInStringView() {
        auto w = open({}, {true});
        w->findChild<QPlainTextEdit*>("txtString")->setPlainText(QStringLiteral("abc"));
        choose(*w, "mnuSHAType_3");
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
        const QString t = FormatFileTime(FileTimeFromUnix(QFileInfo(empty).lastModified().toSecsSinceEpoch(), 0));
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
        QTest::newRow("string view") << QString() << true << false
                                     << "MD5: 900150983CD24FB0D6963F7D28E17F72" + crlf +
                                            "SHA1: A9993E364706816ABA3E25717850C26C9CD0D89D" + crlf +
                                            "CRC32: 352441C2" + crlf;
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
        QTest::newRow("empty box") << -1 << QString();
    }
    void copyHash() {
        QFETCH(int, index);
        QFETCH(QString, expected);
        auto w = open(index < 0 ? QByteArrayList{} : QByteArrayList{QFile::encodeName(path("bare.txt"))});
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        click(*w, QStringLiteral("cmdCopyHash_%1").arg(qMax(index, 0)));
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void drops() {
        auto w = open({}, {true}); // string view in front: a drop switches to the file view
        // Two files: nothing happens.
        drop(w.get(), {QUrl::fromLocalFile(path("bare.txt")), QUrl::fromLocalFile(path("k1024.bin"))});
        QTest::qWait(20);
        QVERIFY(w->isStringView());
        // A folder: nothing happens.
        drop(w.get(), {QUrl::fromLocalFile(path("sub"))});
        QTest::qWait(20);
        QVERIFY(w->isStringView());
        // One file dropped on the text box reaches the window; it is not pasted as text.
        drop(w->findChild<QPlainTextEdit*>("txtString")->viewport(), {QUrl::fromLocalFile(path("bare.txt"))});
        QTRY_COMPARE(box(*w, "txtFileName"), path("bare.txt"));
        QVERIFY(!w->isStringView());
        QCOMPARE(box(*w, "txtMd5"), Md5("abc"));
        QCOMPARE(box(*w, "txtString"), QString());
        // A name that is not UTF-8 keeps its bytes.
        const QByteArray raw = QFile::encodeName(dir_.path()) + "/\xff\xfe.bin";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "xyz", 3), ssize_t(3));
        ::close(fd);
        drop(w.get(), {QUrl::fromEncoded("file://" + QByteArray(raw).toPercentEncoding("/"))});
        QTRY_COMPARE(box(*w, "txtMd5"), Md5("xyz"));
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希 [3字节]"));
        QCOMPARE(::unlink(raw.constData()), 0);
    }

    void backgroundDrag_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("onControl");
        QTest::addColumn<bool>("moves");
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
        QCOMPARE(mod_DragFile::IsBackgroundDrag(w.get(), press), moves);
    }

    void f4WithModifierIsSwallowed_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("reachesControl");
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

    void closeWhileBusyIsRefused() {
        auto w = open({});
        bool tried = false, refused = false;
        w->progressStrip().setObserver([&](const char* op) {
            if (!tried && qstrcmp(op, "YieldToEvents") == 0) {
                tried = true;
                refused = !w->close();
            }
        });
        w->ShellCalcFileHash(path("big64.bin"));
        QVERIFY(tried);
        QVERIFY(refused);
        QVERIFY(w->isVisible());
        QCOMPARE(saves_, 0);
        QCOMPARE(title(*w, "fraCalcFile"), QStringLiteral("计算文件哈希 [67108864字节]"));
        w->progressStrip().setObserver({});
        QVERIFY(w->close());
        QCOMPARE(saves_, 1);
        QVERIFY(!w->crcAccumulator());
    }

    void sessionEndClosesWhileBusy() {
        auto w = open({});
        bool ended = false;
        w->progressStrip().setObserver([&](const char* op) {
            if (!ended && qstrcmp(op, "YieldToEvents") == 0) {
                ended = true;
                w->SessionEnding();
                QVERIFY(!w->isVisible());
                QCOMPARE(saves_, 1);
                QVERIFY(w->crcAccumulator()); // still in use by the running file
            }
        });
        w->ShellCalcFileHash(path("big64.bin"));
        QVERIFY(ended);
        QVERIFY(!w->crcAccumulator());
        QCOMPARE(saves_, 1);
    }

    void secondRequestRunsAfter() {
        auto w = open({});
        QList<QPair<QString, QString>> shown; // (file, MD box) each time a file's results go in
        connect(w->findChild<QLineEdit*>("txtFileName"), &QLineEdit::textChanged, this,
                [&](const QString& name) { shown.append({name, box(*w, "txtMd5")}); });
        bool sent = false;
        w->progressStrip().setObserver([&](const char* op) {
            if (!sent && qstrcmp(op, "YieldToEvents") == 0) {
                sent = true;
                drop(w.get(), {QUrl::fromLocalFile(path("bare.txt"))});
                choose(*w, "mnuSHAType_1");
                QCOMPARE(caption(*w, "lblMain_1"), QStringLiteral("SHA1")); // waits too
                // ...and so does the check mark: it stays with the label's algorithm.
                QVERIFY(w->findChild<QAction*>("mnuSHAType_0")->isChecked());
                QVERIFY(!w->findChild<QAction*>("mnuSHAType_1")->isChecked());
                QVERIFY(w->isBusy());
            }
        });
        w->ShellCalcFileHash(path("big64.bin"));
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown[0], qMakePair(path("big64.bin"), Md5(QByteArray(64 << 20, '\0'))));
        QCOMPARE(shown[1], qMakePair(path("bare.txt"), Md5("abc")));
        QTRY_COMPARE(caption(*w, "lblMain_1"), QStringLiteral("SHA256"));
        QVERIFY(w->findChild<QAction*>("mnuSHAType_1")->isChecked());
        QVERIFY(!w->findChild<QAction*>("mnuSHAType_0")->isChecked());
        QCOMPARE(box(*w, "txtSha1"), Hex("abc", QCryptographicHash::Sha256));
        QVERIFY(!w->isBusy());
    }

    void openButton() {
        auto w = open({});
        QString asked;
        mod_Dialog::SetFileDialogHook([&](QWidget*, const QString& title, const QString&, bool multi) {
            asked = title;
            return multi ? QStringList() : QStringList{path("bare.txt")};
        });
        click(*w, "cmdOpen");
        QCOMPARE(asked, QStringLiteral("打开文件"));
        QCOMPARE(box(*w, "txtMd5"), Md5("abc"));
        mod_Dialog::SetFileDialogHook([](QWidget*, const QString&, const QString&, bool) { return QStringList(); });
        click(*w, "cmdOpen");
        QCOMPARE(box(*w, "txtFileName"), path("bare.txt"));
        mod_Dialog::SetFileDialogHook({});
    }
};

QTEST_MAIN(CheckerMainTest)
#include "checker_main_test.moc"
