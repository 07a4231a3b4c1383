// SPDX-License-Identifier: GPL-3.0-or-later
// pindlow /CHECK LIST of lists written by b2sum, xxhsum and openssl for algorithms other
// than MD5: each entry checked with the list's algorithm, one block each in list order.
// And a name that is not UTF-8 but GB18030, as lists written on Chinese Windows systems
// carry: the block shows it in Chinese while the bytes still find the file.
#include "batch_window.h"
#include "byte_named_files.h"
#include "settings.h"
#include "startup.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

using testfiles::WriteFile;

QString Block(const QString& name, const QString& word) {
    return name + kCrLf + QStringLiteral("校验结果 ") + word + kCrLf;
}

} // namespace

class NewerListsTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString oldCwd_;

    // The list checked as Pindlow's /CHECK does, to the end; its text.
    QString Check(const QString& folder, const QString& listPath) {
        BatchWindow window;
        StartWindow(window, ResolveStartRequest({"/CHECK", QFile::encodeName(listPath)}, QFile::encodeName(folder)));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 30000); }();
        return window.results();
    }

private slots:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        oldCwd_ = QDir::currentPath();
    }
    void cleanupTestCase() { QDir::setCurrent(oldCwd_); }
    void init() { ToolSettings = {}; }

    // A match, a changed file and a removed one, in a list of each tool.
    void checksToolList_data() {
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<QString>("listName");
        QTest::newRow("b2sum") << QStringList{"b2sum", "--"} << "B2SUMS";
        QTest::newRow("b2sum -l 256") << QStringList{"b2sum", "-l", "256", "--"} << "B2SUMS";
        QTest::newRow("b2sum --tag -l 128") << QStringList{"b2sum", "--tag", "-l", "128", "--"} << "list.txt";
        QTest::newRow("xxhsum -H1") << QStringList{"xxhsum", "-H1", "--"} << "files.xxh64";
        QTest::newRow("xxhsum -H2") << QStringList{"xxhsum", "-H2", "--"} << "files.xxh128";
        QTest::newRow("xxhsum -H3") << QStringList{"xxhsum", "-H3", "--"} << "list.txt";
        QTest::newRow("sha224sum") << QStringList{"sha224sum", "--"} << "SHA224SUMS";
        QTest::newRow("openssl -sha3-256 -r") << QStringList{"openssl", "dgst", "-sha3-256", "-r", "--"}
                                              << "files.sha3-256";
    }
    void checksToolList() {
        QFETCH(QStringList, argv);
        QFETCH(QString, listName);
        const QString folder = tmp_.path() + "/" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteFile(folder + "/a.txt", "abc"));
        QVERIFY(WriteFile(folder + "/b c.txt", "before"));
        QVERIFY(WriteFile(folder + "/gone.txt", "gone"));
        const QString list = folder + "/" + listName;
        std::vector<std::string> command;
        for (const QString& a : argv + QStringList{"a.txt", "b c.txt", "gone.txt"}) command.push_back(a.toStdString());
        QVERIFY(bytefiles::RunTool(QFile::encodeName(folder).toStdString(), command, QFile::encodeName(list).toStdString()));
        QVERIFY(WriteFile(folder + "/b c.txt", "changed"));
        QVERIFY(QFile::remove(folder + "/gone.txt"));
        QCOMPARE(Check(folder, list), Block("a.txt", QStringLiteral("正确")) + Block("b c.txt", QStringLiteral("错误")) +
                                          Block("gone.txt", QStringLiteral("无法读取")) +
                                          QStringLiteral("校验完成: 正确 1 个, 错误 1 个, 无法读取 1 个") + kCrLf);
    }

    // Names as bytes: GBK (GB18030) shown in Chinese, UTF-8 as it is, bytes valid in
    // neither as before (U+FFFD); each file found and checked by its bytes.
    void namesShownAndFound_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("GBK") << QByteArray("\xC3\xFB\xD7\xD6.txt") << QString::fromUtf8("名字.txt");
        QTest::newRow("GBK folder") << QByteArray("\xCE\xC4\xBC\xFE/\xC3\xFB.txt")
                                    << QString::fromUtf8("文件/名.txt");
        QTest::newRow("GB18030 four bytes") << QByteArray("\x81\x30\x84\x38 \x94\x39\xFC\x36.bin")
                                            << QString::fromUtf8("\xC2\xA9 \xF0\x9F\x98\x80.bin");
        QTest::newRow("UTF-8") << QByteArray("\xE5\x90\x8D\xE5\xAD\x97.txt") << QString::fromUtf8("名字.txt");
        QTest::newRow("neither") << QByteArray("bad\xFF.txt") << QString::fromUtf8("bad\xEF\xBF\xBD.txt");
    }
    void namesShownAndFound() {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        const QString folder = tmp_.path() + "/names-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(QDir().mkpath(folder));
        // Bytes all the way: QString would turn them into U+FFFD before the file is made.
        const std::string dir = QFile::encodeName(folder).toStdString(), bytes = name.toStdString();
        if (name.contains('/')) QCOMPARE(::mkdir((dir + "/" + bytes.substr(0, bytes.find('/'))).c_str(), 0755), 0);
        QVERIFY(bytefiles::WriteFile(dir + "/" + bytes, "abc"));
        QVERIFY(WriteFile(folder + "/other.txt", "x"));
        const QString list = folder + "/B2SUMS";
        QVERIFY(bytefiles::RunTool(dir, {"b2sum", "--", bytes, "other.txt"}, QFile::encodeName(list).toStdString()));
        QVERIFY(WriteFile(folder + "/other.txt", "y"));
        QCOMPARE(Check(folder, list), Block(shown, QStringLiteral("正确")) + Block("other.txt", QStringLiteral("错误")) +
                                          QStringLiteral("校验完成: 正确 1 个, 错误 1 个, 无法读取 0 个") + kCrLf);
    }
};

QTEST_MAIN(NewerListsTest)
#include "newer_lists_test.moc"
