// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QImage>
#include <QtTest>

#include "appicon.h"

Q_DECLARE_METATYPE(AppIconId)

class AppIconTest : public QObject {
    Q_OBJECT

private slots:
    void drawsAtEverySize_data() {
        QTest::addColumn<AppIconId>("id");
        QTest::addColumn<int>("size");
        // 24 and 64 have no PNG of their own: Qt must scale a neighbour.
        for (int size : {16, 24, 32, 48, 64, 128}) {
            QTest::addRow("Kestrune %d", size) << AppIconId::Kestrune << size;
            QTest::addRow("Pindlow %d", size) << AppIconId::Pindlow << size;
        }
    }

    void drawsAtEverySize() {
        QFETCH(AppIconId, id);
        QFETCH(int, size);
        const QIcon icon = AppIcon(id);
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // A missing resource gives a null or empty pixmap; a real icon has opaque ink
        // in its middle and transparent corners.
        QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    void windowIconSizes() {
        for (AppIconId id : {AppIconId::Kestrune, AppIconId::Pindlow}) {
            const QList<QSize> sizes = AppIcon(id).availableSizes();
            for (int size : {16, 32, 48, 128})
                QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
            // The largest rendering would cost every start a 256 KiB icon upload.
            QVERIFY(!sizes.contains(QSize(256, 256)));
        }
    }

    void programsHaveDifferentIcons() {
        const QImage kestrune = AppIcon(AppIconId::Kestrune).pixmap(32, 32).toImage();
        const QImage pindlow = AppIcon(AppIconId::Pindlow).pixmap(32, 32).toImage();
        QVERIFY(kestrune != pindlow);
    }
};

QTEST_MAIN(AppIconTest)
#include "appicon_test.moc"
