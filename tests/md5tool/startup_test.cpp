// SPDX-License-Identifier: GPL-3.0-or-later
// Pindlow's start from its raw argument list: what it decides to do, and for the window
// the block it appends. Each argument is one whole name as a file manager passes it;
// beside most names lies the file that a lossy reading would land on instead.
#include "../support/byte_named_files.h"
#include "../support/file_manager_names.h"

#include "filesys.h"
#include "batch_window.h"
#include "settings.h"
#include "startup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Mode = StartRequest::Mode;
Q_DECLARE_METATYPE(Mode)

namespace {

// The content each file gets: its own name, so every digest tells which file was read.
QByteArray Content(const QByteArray& path) { return "file " + path; }

// The three-line block of a readable file, as the window shows it: control characters
// of the name as "?", the first character upper-cased (a "/" here).
QString Block(const QByteArray& path) {
    QString shown = DisplayPath(PathFromNative(path));
    for (QChar& c : shown)
        if (c.unicode() < 0x20) c = u'?';
    const QByteArray content = Content(path);
    return shown + QStringLiteral("\r\n") +
           QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper()) +
           QStringLiteral("\r\n文件大小 %1字节\r\n").arg(content.size());
}

} // namespace

class PindlowStartupTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QByteArray work_;
    QString oldCwd_;

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        work_ = QFile::encodeName(tmp_.path());
        const QByteArray w = work_ + '/';
        // Each exact name, then the file a lossy rule would find instead.
        for (const char* name : {"\"start.bin", "start.bin", "mid\"dle.bin", "middle.bin", "end.bin\"",
                                       "end.bin", "say \"hi\" now.bin", "say hi now.bin", " lead.bin", "lead.bin",
                                       "trail.bin ", "trail.bin", "   ", "nl.bin\n", "nl.bin", "\xff\"x.bin",
                                       "\xffx.bin", "100%F %f x.bin", "rel.bin", "say hi", "a b.bin"})
            QVERIFY2(bytefiles::WriteFile((w + name).toStdString(), Content(w + name).toStdString()), name);
        QCOMPARE(::mkdir((w + "say \"hi\"").constData(), 0755), 0);
        // The old reading takes relative names from the process's folder: the same one here.
        oldCwd_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QFile::decodeName(work_)));
    }
    void cleanupTestCase() { QDir::setCurrent(oldCwd_); }
    void init() { ToolSettings = {}; } // three-line blocks

    // path: the request's path as bytes; block: whether the window shows that file's block.
    void start_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("block");
        const QByteArray w = work_ + '/';
        auto file = [&](const char* row, const QByteArray& arg, const QByteArray& path) {
            QTest::newRow(row) << QByteArrayList{arg} << Mode::File << path << true;
        };
        for (const auto& n : FileManagerNames(w)) file(n.row, n.arg, n.path);
        QTest::newRow("folder with quotes: no block") << QByteArrayList{w + "say \"hi\""} << Mode::File
                                                      << w + "say \"hi\"" << false;
        QTest::newRow("/COPY, then a name with quotes")
            << QByteArrayList{"/COPY", w + "say \"hi\" now.bin"} << Mode::Copy << w + "say \"hi\" now.bin" << false;
        QTest::newRow("/copy, then a relative name with outer blanks")
            << QByteArrayList{"/copy", " lead.bin"} << Mode::Copy << w + " lead.bin" << false;
        // What names nothing as given keeps today's reading.
        QTest::newRow("/COPY inside one argument") << QByteArrayList{"/COPY " + w + "a b.bin"} << Mode::Copy
                                                   << w + "a b.bin" << false;
        QTest::newRow("/COPY, then a path quoted by hand")
            << QByteArrayList{"/COPY", "\"" + w + "a b.bin\""} << Mode::Copy << w + "a b.bin" << false;
        QTest::newRow("path quoted by hand in one argument")
            << QByteArrayList{"\"" + w + "a b.bin\""} << Mode::File << w + "a b.bin" << true;
        QTest::newRow("path split at its blank") << QByteArrayList{w + "a", "b.bin"} << Mode::File << w + "a b.bin"
                                                 << true;
        QTest::newRow("relative path quoted by hand") << QByteArrayList{"\"a b.bin\""} << Mode::File << w + "a b.bin"
                                                      << true;
        QTest::newRow("relative, split at its blank") << QByteArrayList{"a", "b.bin"} << Mode::File << w + "a b.bin"
                                                      << true;
        // A name typed wrong: no block (as for any name of no file), the working folder's path.
        QTest::newRow("typed wrong") << QByteArrayList{"typo.bin"} << Mode::File << w + "typo.bin" << false;
        QTest::newRow("/COPY, then a name typed wrong")
            << QByteArrayList{"/COPY", "typo.bin"} << Mode::Copy << w + "typo.bin" << false;
        QTest::newRow("nothing") << QByteArrayList{} << Mode::Window << QByteArray() << false;
    }
    void start() {
        QFETCH(QByteArrayList, args);
        QFETCH(QByteArray, path);
        QFETCH(bool, block);
        const StartRequest request = ResolveStartRequest(args, work_);
        QTEST(request.mode, "mode");
        QCOMPARE(NativePath(request.path), path);
        if (request.mode == Mode::Copy) return; // the clipboard mode takes it from here
        BatchWindow window;
        StartWindow(window, request);
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
        QCOMPARE(window.results(), block ? Block(path) : QString());
    }

    // A list typed wrong gets the block that says so, with the path from the working
    // folder, where it was typed.
    void listTypedWrong_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QByteArray>("path");
        const QByteArray w = work_ + '/';
        QTest::newRow("/CHECK, then a name") << QByteArrayList{"/CHECK", "typo.md5"} << w + "typo.md5";
        QTest::newRow("/CHECK and the name in one argument") << QByteArrayList{"/CHECK typo.md5"} << w + "typo.md5";
        QTest::newRow("/check, then a name quoted by hand, in a folder")
            << QByteArrayList{"/check", "\"sub/typo two.md5\""} << w + "sub/typo two.md5";
        QTest::newRow("/CHECK, then an absolute name") << QByteArrayList{"/CHECK", w + "sub/typo.md5"}
                                                       << w + "sub/typo.md5";
    }
    void listTypedWrong() {
        QFETCH(QByteArrayList, args);
        QFETCH(QByteArray, path);
        const StartRequest request = ResolveStartRequest(args, work_);
        QCOMPARE(request.mode, Mode::Check);
        QCOMPARE(NativePath(request.path), path);
        BatchWindow window;
        StartWindow(window, request);
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000);
        QCOMPARE(window.results(), QStringLiteral("无法读取校验列表: ") + QString::fromUtf8(path) + QStringLiteral("\r\n"));
    }
};

QTEST_MAIN(PindlowStartupTest)
#include "startup_test.moc"
