// SPDX-License-Identifier: GPL-3.0-or-later
#include "appicon.h"

#include <QEvent>
#include <QImageReader>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

// The PNGs are rendered from packaging/icons/*.svg at build time and compiled into
// common_gui as the "app_icons" resource; Qt picks the nearest size when drawing.
// No 256 px here: Qt decodes every size at once and sends each to the X server as
// the window's icon, and that one alone is 256 KiB and a few ms of every start; task
// bars and switchers take the launcher's theme icon for larger sizes.
QIcon AppIcon(AppIconId id) {
    static constexpr int kSizes[] = {16, 32, 48, 128};
    const QString name = id == AppIconId::Kestrune ? QStringLiteral("org.kestrune.Kestrune")
                                                   : QStringLiteral("org.kestrune.Pindlow");
    QIcon icon;
    for (int size : kSizes) {
        // Read as PNG by Qt's own decoder. A file name alone (QIcon::addFile) lets Qt ask
        // every image format plugin whether it reads PNG first, which loads them all
        // (SVG, JPEG, GIF, ICO, and TIFF or WebP where installed) with their libraries:
        // about 2 ms of every start.
        QImageReader reader(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(name), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

namespace {
class IconAfterFirstFrame : public QObject {
public:
    IconAfterFirstFrame(QWidget* window, AppIconId id) : QObject(window), window_(window), id_(id) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || done_) return false;
        if (event->type() == QEvent::Paint && !queued_) {
            // Queued: it runs once this frame has been painted and sent.
            queued_ = true;
            QMetaObject::invokeMethod(this, &IconAfterFirstFrame::give, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Show) {
            QTimer::singleShot(kUndrawnMs, this, &IconAfterFirstFrame::give);
        }
        return false;
    }

private:
    static constexpr int kUndrawnMs = 200;
    void give() {
        if (done_) return;
        done_ = true;
        window_->removeEventFilter(this);
        window_->setWindowIcon(AppIcon(id_));
        deleteLater();
    }
    QWidget* window_;
    AppIconId id_;
    bool queued_ = false, done_ = false;
};
} // namespace

void GiveIconAfterFirstFrame(QWidget* window, AppIconId id) {
    if (window) new IconAfterFirstFrame(window, id);
}
