// SPDX-License-Identifier: GPL-3.0-or-later
#include "palette.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <vector>

namespace {
// Re-runs a widget's colour functions when its inherited palette changes. Colours a
// function sets (or a style sheet it writes) are explicit and would otherwise stay as
// they were when the theme changes under them.
class PaletteFollower : public QObject {
public:
    explicit PaletteFollower(QWidget* widget) : QObject(widget) {
        setObjectName(QStringLiteral("kest_paletteFollower"));
        widget->installEventFilter(this);
        // A widget whose colours are all its own (a style sheet makes them so) hears
        // nothing when its parent's change: watch the parent too.
        if (QWidget* parent = widget->parentWidget(); parent && !widget->isWindow()) parent->installEventFilter(this);
    }
    void set(const char* key, std::function<void()> apply) {
        for (auto& entry : entries_)
            if (entry.first == key) {
                entry.second = std::move(apply);
                run();
                return;
            }
        entries_.emplace_back(QByteArray(key), std::move(apply));
        run();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // PaletteChange comes to the parent when its palette changes, and to the widget
        // when it follows (and after our own changes, which the guard passes over);
        // ApplicationPaletteChange comes to a window when the application's changes.
        auto* widget = static_cast<QWidget*>(parent());
        if (watched != widget && watched != widget->parentWidget()) return false;
        if (event->type() == QEvent::PaletteChange) {
            run();
        } else if (event->type() == QEvent::ApplicationPaletteChange && !queued_) {
            // The widgets hear of it in no particular order: the parent this one takes
            // its colours from may not have changed yet, so look once all have.
            queued_ = true;
            QMetaObject::invokeMethod(this, [this] {
                queued_ = false;
                run();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run() {
        if (running_) return;
        running_ = true;
        for (auto& entry : entries_) entry.second();
        running_ = false;
    }
    std::vector<std::pair<QByteArray, std::function<void()>>> entries_;
    bool running_ = false;
    bool queued_ = false;
};
} // namespace

QPalette InheritedPalette(const QWidget* widget) {
    if (widget && widget->parentWidget() && !widget->isWindow()) return widget->parentWidget()->palette();
    return QApplication::palette(widget);
}

void FollowPalette(QWidget* widget, const char* key, std::function<void()> apply) {
    if (!widget) return;
    auto* follower = widget->findChild<PaletteFollower*>(QStringLiteral("kest_paletteFollower"), Qt::FindDirectChildrenOnly);
    if (!follower) follower = new PaletteFollower(widget);
    follower->set(key, std::move(apply));
}

void UseButtonFaceBase(QWidget* box) {
    if (!box) return;
    box->setProperty("kest_face", true);
    FollowPalette(box, "face", [box] {
        const QColor face = InheritedPalette(box).color(QPalette::Button);
        if (box->palette().color(QPalette::Base) == face) return;
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, face);
        box->setPalette(palette);
    });
}

namespace {
double Luminance(const QColor& colour) {
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}
QColor Mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}
} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableLinkColour(const QPalette& palette) {
    const QColor background = palette.color(QPalette::Window);
    const QColor blue(0, 0, 255);
    if (ContrastRatio(blue, background) >= kReadableContrast) return blue;
    const QColor own = palette.color(QPalette::Link);
    if (ContrastRatio(own, background) >= kReadableContrast) return own;
    // Towards white on a dark background, towards black on a light one; white or black
    // always gets there.
    const QColor end = ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background) ? QColor(Qt::white)
                                                                                                    : QColor(Qt::black);
    for (int step = 1; step <= 64; ++step) {
        const QColor candidate = Mix(blue, end, step / 64.0);
        if (ContrastRatio(candidate, background) >= kReadableContrast) return candidate;
    }
    return end;
}
