// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrune started the way main() starts it, with file names a file manager may pass:
// each argument is one whole name, and quotes, outer blanks, line breaks and bytes that
// are not UTF-8 are part of it. Beside most names lies the file that a lossy reading of
// the argument would land on, so a wrong digest shows.
#include "../support/byte_named_files.h"
#include "../support/file_manager_names.h"

#include "settings.h"
#include "dialogs.h"
#include "main_window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Md5(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace

class CheckerStartupTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QByteArray work_, prog_; // the working folder and the program's folder
    QString oldCwd_;

    // The content each file gets: its own name, so every digest tells which file was read.
    static QByteArray Content(const QByteArray& path) { return "file " + path; }
    // By bytes, not through QFile: the names are not all UTF-8.
    bool Put(const QByteArray& path) {
        return bytefiles::WriteFile(path.toStdString(), Content(path).toStdString());
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        const QByteArray root = QFile::encodeName(tmp_.path());
        work_ = root + "/work";
        prog_ = root + "/prog";
        QCOMPARE(::mkdir(work_.constData(), 0755), 0);
        QCOMPARE(::mkdir(prog_.constData(), 0755), 0);
        const QByteArray w = work_ + '/', p = prog_ + '/';
        // Each exact name, then the file a lossy rule would find instead.
        for (const char* name : {"\"start.bin", "start.bin", "mid\"dle.bin", "middle.bin", "end.bin\"",
                                       "end.bin", "say \"hi\" now.bin", "say hi now.bin", " lead.bin", "trail.bin ",
                                       "trail.bin", "   ", "nl.bin\n", "nl.bin", "\xff\"x.bin", "\xffx.bin",
                                       "100%F %f x.bin", "rel.bin", "say hi", "fifo", "a b.bin"})
            QVERIFY2(Put(w + name), name);
        for (const char* name : {"lead.bin", "100%F %f x.bin", "rel.bin", "prog.bin"})
            QVERIFY2(Put(p + name), name);
        QCOMPARE(::mkdir((w + "say \"hi\"").constData(), 0755), 0);
        QCOMPARE(::mkfifo((w + "fifo\"").constData(), 0644), 0);
        QCOMPARE(::symlink("nowhere", (w + "gone\"").constData()), 0);
        QVERIFY(Put(w + "gone"));
        oldCwd_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QFile::decodeName(work_)));
        dialogs::SetMessageHook([](QWidget*, const QString&, const QString&, dialogs::MsgIcon) {});
    }
    void cleanupTestCase() { QDir::setCurrent(oldCwd_); }

    // file: the path the window takes up; md5: what its MD5 box shows then.
    void commandLine_data() {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("md5");
        const QByteArray w = work_ + '/', p = prog_ + '/';
        auto exact = [&](const char* row, const QByteArray& arg, const QByteArray& path) {
            QTest::newRow(row) << QByteArrayList{arg} << path << Md5(Content(path));
        };
        for (const auto& n : FileManagerNames(w)) exact(n.row, n.arg, n.path);
        // Not files, but named exactly all the same: nothing else gets hashed in their place.
        QTest::newRow("folder with quotes") << QByteArrayList{w + "say \"hi\""} << QByteArray() << QString();
        QTest::newRow("FIFO with a quote") << QByteArrayList{w + "fifo\""} << w + "fifo\"" << QStringLiteral("None");
        QTest::newRow("dangling link with a quote") << QByteArrayList{w + "gone\""} << w + "gone\""
                                                    << QStringLiteral("None");
        // Names that exist only once tidied keep today's reading.
        exact("bare name from the program folder", "prog.bin", p + "prog.bin");
        exact("path quoted by hand in one argument", "\"" + w + "a b.bin\"", w + "a b.bin");
        QTest::newRow("path split at its blank") << QByteArrayList{w + "a", "b.bin"} << w + "a b.bin"
                                                 << Md5(Content(w + "a b.bin"));
        exact("bare name quoted by hand, in the program folder", "\"rel.bin\"", p + "rel.bin");
        exact("bare name quoted by hand, only in the working folder", "\"say hi\"", w + "say hi");
        // A name typed wrong is shown from the working folder, where it was typed.
        const auto nowhere = [&](const char* row, const QByteArrayList& args, const QByteArray& path) {
            QTest::newRow(row) << args << path << QStringLiteral("None");
        };
        nowhere("typed wrong", {"typo.bin"}, w + "typo.bin");
        nowhere("typed wrong, quoted by hand", {"\"typo two.bin\""}, w + "typo two.bin");
        nowhere("typed wrong, split at its blank", {"typo", "two.bin"}, w + "typo two.bin");
        nowhere("typed wrong, in a folder", {"sub/typo.bin"}, w + "sub/typo.bin");
        nowhere("typed wrong, absolute", {p + "typo.bin"}, p + "typo.bin");
    }
    void commandLine() {
        QFETCH(QByteArrayList, args);
        QFETCH(QByteArray, file);
        QFETCH(QString, md5);
        MainWindowSetup setup;
        setup.arguments = args;
        setup.programFolder = QFile::decodeName(prog_);
        setup.loadConfig = [] { CheckerSettings = {}; };
        setup.saveConfig = [] {};
        setup.quit = [] {};
        MainWindow window(std::move(setup));
        window.load();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isBusy(), 20000);
        QVERIFY(!window.isStringView());
        const auto box = [&](const char* name) { return window.findChild<QLineEdit*>(QLatin1String(name))->text(); };
        QCOMPARE(box("txtFileName"), QFile::decodeName(file));
        QCOMPARE(box("txtMd5"), md5);
    }
};

QTEST_MAIN(CheckerStartupTest)
#include "startup_test.moc"
