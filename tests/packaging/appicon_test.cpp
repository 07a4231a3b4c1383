// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <QtTest>

#include "appicon.h"

#include <functional>
#include <optional>

Q_DECLARE_METATYPE(AppIconId)

namespace {
// Calls back at the first paint event of a widget.
class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(QWidget* widget, std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && onPaint_) std::exchange(onPaint_, nullptr)();
        return false;
    }

private:
    std::function<void()> onPaint_;
};
} // namespace

class AppIconTest : public QObject {
    Q_OBJECT

private slots:
    // Runs first, before anything else in the process has read an image: the window
    // icon is made at every start, and no image format plugin is needed for PNGs.
    void loadsNoImageFormatPlugin() {
        for (AppIconId id : {AppIconId::Kestrune, AppIconId::Pindlow})
            QVERIFY(!AppIcon(id).pixmap(QSize(32, 32)).isNull());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("/imageformats/"), mapped.constData());
    }

    void samePixelsAsThePngs_data() {
        QTest::addColumn<AppIconId>("id");
        QTest::addColumn<QString>("file");
        for (int size : {16, 32, 48, 128}) {
            QTest::addRow("Kestrune %d", size)
                << AppIconId::Kestrune << QStringLiteral(":/icons/%1x%1/org.kestrune.Kestrune.png").arg(size);
            QTest::addRow("Pindlow %d", size)
                << AppIconId::Pindlow << QStringLiteral(":/icons/%1x%1/org.kestrune.Pindlow.png").arg(size);
        }
    }

    void samePixelsAsThePngs() {
        QFETCH(AppIconId, id);
        QFETCH(QString, file);
        // A pixmap holds premultiplied colour: compare in that form.
        const QImage png = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!png.isNull());
        const QImage drawn = AppIcon(id).pixmap(png.size()).toImage().convertToFormat(png.format());
        QCOMPARE(drawn, png);
    }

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

    // The icon waits for the window's first frame: it is not there while that frame is
    // painted, and comes right after it.
    void iconAfterFirstFrame() {
        QWidget window;
        window.resize(200, 100);
        GiveIconAfterFirstFrame(&window, AppIconId::Pindlow);
        std::optional<bool> iconAtFirstPaint;
        FirstPaintProbe probe(&window, [&] { iconAtFirstPaint = !window.windowIcon().isNull(); });
        QCoreApplication::processEvents();
        QVERIFY(window.windowIcon().isNull());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.windowIcon().isNull());
        QVERIFY(iconAtFirstPaint.has_value());
        QVERIFY(!*iconAtFirstPaint);
        QCOMPARE(window.windowIcon().availableSizes(), AppIcon(AppIconId::Pindlow).availableSizes());
    }

    // A window that is shown but not drawn (as one that starts minimised) still gets it;
    // one that is never shown does not need it.
    void iconWithoutAFrame() {
        QWidget undrawn, hidden;
        undrawn.setUpdatesEnabled(false); // shown, but never painted
        GiveIconAfterFirstFrame(&undrawn, AppIconId::Kestrune);
        GiveIconAfterFirstFrame(&hidden, AppIconId::Kestrune);
        bool painted = false;
        FirstPaintProbe probe(&undrawn, [&] { painted = true; });
        undrawn.show();
        QTRY_VERIFY(!undrawn.windowIcon().isNull());
        QVERIFY(!painted);
        QVERIFY(hidden.windowIcon().isNull());
    }

    void programsHaveDifferentIcons() {
        const QImage kestrune = AppIcon(AppIconId::Kestrune).pixmap(32, 32).toImage();
        const QImage pindlow = AppIcon(AppIconId::Pindlow).pixmap(32, 32).toImage();
        QVERIFY(kestrune != pindlow);
    }
};

QTEST_MAIN(AppIconTest)
#include "appicon_test.moc"
