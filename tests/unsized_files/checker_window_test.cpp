// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrune's window on a file whose reported size is 0 but that has content: the frame's
// caption and the 复制 report give the bytes read, the boxes their digests.
#include "main_window.h"
#include "settings.h"
#include "unsized_files.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// QByteArray::toHex() gives lowercase digits, so the result is raised to uppercase to match the
// boxes, which are compared exactly.
QString Hex(const QByteArray& data, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(data, algorithm).toHex().toUpper());
}
} // namespace

class UnsizedCheckerTest : public QObject {
    Q_OBJECT

private slots:
    // One row is a short entry, the other is meant to run past a page, so a single small read
    // would not cover both.
    void sizeIsWhatWasRead_data() {
        QTest::addColumn<QString>("entry"); // unsized::ProcEntry
        QTest::newRow("kernel/ostype") << "sys/kernel/ostype";
        QTest::newRow("a child's environment, past one page") << "child/environ";
    }
    void sizeIsWhatWasRead() {
        QFETCH(QString, entry);
        const unsized::ProcCopy proc(entry.toStdString());
        QVERIFY(proc.isValid());
        const QByteArray bytes = QByteArray::fromStdString(proc.bytes());

        // The path goes in as a raw byte argument, so load() alone starts the work. The config
        // hooks reset CheckerSettings to defaults and save nothing, which keeps the rows
        // independent.
        MainWindowSetup setup;
        setup.arguments = {QByteArray::fromStdString(proc.path())};
        setup.programFolder = QStringLiteral("/");
        setup.loadConfig = [] { CheckerSettings = {}; };
        setup.saveConfig = [] {};
        setup.quit = [] {};
        MainWindow w(std::move(setup));
        w.load();
        // Work can go on after load() returns, so the caption and boxes are read only once the
        // window is idle.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 30000);
        // Built from the bytes held, not the reported size: 6 bytes give [6字节].
        const QString size = QStringLiteral("[%1字节]").arg(bytes.size());
        QCOMPARE(w.findChild<QGroupBox*>("fraCalcFile")->title(), QStringLiteral("计算文件哈希 ") + size);
        QCOMPARE(w.findChild<QLineEdit*>("txtMd5")->text(), Hex(bytes, QCryptographicHash::Md5));
        QCOMPARE(w.findChild<QLineEdit*>("txtSha1")->text(), Hex(bytes, QCryptographicHash::Sha1));
        QTest::mouseClick(w.findChild<QPushButton*>("cmdCopy"), Qt::LeftButton);
        // The line breaks on both sides make the size fill its whole line in the report.
        QVERIFY2(QGuiApplication::clipboard()->text().contains(QStringLiteral("\r\n大小: ") + size + QStringLiteral("\r\n")),
                 qPrintable(QGuiApplication::clipboard()->text()));
    }
};

QTEST_MAIN(UnsizedCheckerTest)
#include "checker_window_test.moc"
