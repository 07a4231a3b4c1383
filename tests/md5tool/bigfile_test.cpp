// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_window.h"
#include "settings.h"
#include "startup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Guards file sizes that do not fit in 32 bits. A sparse file of 4 GiB plus 4096 bytes goes
// through BatchWindow::addFile, and once the window is idle its whole text is compared: path, MD5
// and byte count. The hash gets two minutes.
class BigFileTest : public QObject {
    Q_OBJECT
private slots:
    // Past both the signed 32-bit and the unsigned 32-bit limit: real digest, real size.
    void sparseFilePastFourGiB() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("大文件.img"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Size: 4294967296 + 4096 = 4294971392, the count expected below.
        if (!file.resize((qint64(1) << 32) + 4096)) QSKIP("no sparse file of that size here");
        file.close();

        ToolSettings = {};
        BatchWindow window;
        window.addFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 120000);
        QCOMPARE(window.results(), path + QStringLiteral("\r\nAB3C2A743CDF0EBA712E437D9A343464\r\n文件大小 4294971392字节\r\n"));
    }
};

QTEST_MAIN(BigFileTest)
#include "bigfile_test.moc"
