// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrune's first frame loads no image format plugin: the Fusion style's group box frame
// comes from the pixmap cache, put there by Qt's own PNG decoder, and is the same image
// Fusion would have read itself. Image readers after it still find every plugin.
// Its own process: the first test needs one in which nothing has read an image yet.
#include "main_controls.h"
#include "main_window.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPixmap>
#include <QStyle>
#include <QTest>

namespace {

const QString kFrame = QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");

QByteArray MappedPlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return "(no /proc/self/maps)";
    QByteArrayList lines;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/")) lines << line;
    return lines.join('\n');
}

QStringList InstalledImagePlugins() {
    return QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"))
        .entryList({QStringLiteral("*.so")}, QDir::Files);
}

} // namespace

class FirstFrameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QApplication::style()->name().compare(u"fusion", Qt::CaseInsensitive) != 0)
            QSKIP("the group box frame is Fusion's; another style is in use");
        if (InstalledImagePlugins().isEmpty()) QSKIP("no image format plugin is installed: nothing to load");
    }

    void firstFrameLoadsNoImagePlugin() {
        const QStringList folders = QCoreApplication::libraryPaths();
        MainWindowSetup setup;
        setup.loadConfig = [] { CheckerSettings = {}; };
        setup.saveConfig = [] {};
        setup.quit = [] {};
        MainWindow window(std::move(setup));
        window.load();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Every group box drawn, frames and all.
        QVERIFY(!window.grab().isNull());
        const QByteArray mapped = MappedPlugins();
        QVERIFY2(mapped.isEmpty(), mapped.constData());
        QCOMPARE(QCoreApplication::libraryPaths(), folders);
    }

    void framesAreFusionsOwnImage() {
        PreloadGroupBoxFrame();
        const QImage cached = QPixmap(kFrame).toImage(); // from the cache, as Fusion gets it
        QImageReader reader(kFrame); // as Fusion would read it, plugins and all
        const QImage read = reader.read();
        QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(cached.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 read.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void laterReadersFindThePlugins() {
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        const QStringList installed = InstalledImagePlugins();
        if (installed.contains(QStringLiteral("libqjpeg.so"))) QVERIFY(formats.contains("jpeg"));
        if (installed.contains(QStringLiteral("libqsvg.so"))) QVERIFY(formats.contains("svg"));
        if (installed.contains(QStringLiteral("libqgif.so"))) QVERIFY(formats.contains("gif"));
        QVERIFY(!MappedPlugins().isEmpty());
    }
};

QTEST_MAIN(FirstFrameTest)
#include "first_frame_test.moc"
