// SPDX-License-Identifier: GPL-3.0-or-later
// Pindlow's block for a file whose reported size is 0 but that has content: the MD5 of
// what it holds, and the bytes read as its size.
#include "batch_window.h"
#include "settings.h"
#include "unsized_files.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QTest>

class UnsizedBatchTest : public QObject {
    Q_OBJECT

private slots:
    void block_data() {
        QTest::addColumn<bool>("easyMode");
        QTest::newRow("brief") << true;
        QTest::newRow("long") << false;
    }
    void block() {
        QFETCH(bool, easyMode);
        const unsized::ProcCopy proc("child/environ");
        QVERIFY(proc.isValid());
        const std::string& p = proc.path();
        const QByteArray bytes = QByteArray::fromStdString(proc.bytes());
        QVERIFY(bytes.size() > 4096);
        ToolSettings = {};
        ToolSettings.easyMode = easyMode;
        BatchWindow w;
        w.load();
        w.addFile(QString::fromStdString(p));
        QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), 30000);
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
        const QString size = QString::number(bytes.size()) + QStringLiteral("字节");
        const QString crlf = QStringLiteral("\r\n");
        QCOMPARE(w.results(), easyMode ? md5 + "  " + size + "  environ" + crlf
                                       : QString::fromStdString(p) + crlf + md5 + crlf + "文件大小 " + size + crlf);
    }
};

QTEST_MAIN(UnsizedBatchTest)
#include "batch_window_test.moc"
