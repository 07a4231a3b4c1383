// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <vector>

void SetTopmost(QWidget* window, bool on) {
    if (!window) return;
    window = window->window();
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    if (window->testAttribute(Qt::WA_WState_Created) && window->windowHandle()) {
        // Change the native window in place; QWidget::setWindowFlag would re-create
        // (hide and re-show) it. Keep the widget's record of its flags in step.
        window->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on);
        window->overrideWindowFlags(window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    } else {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

// --- following the palette -------------------------------------------------------------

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

void MakeFlat(QWidget* control) {
    if (!control) return;
    // A one-pixel line in the dark shade of the palette around the control; the
    // background stays the control's own, so "face" boxes keep their button-face colour.
    // A style sheet's palette(...) stands for the application's palette as it was when
    // the sheet was applied, so the colours go in by value and the sheet is written again
    // when the palette changes.
    if (qobject_cast<QLineEdit*>(control)) {
        FollowPalette(control, "flat", [control] {
            const QPalette around = InheritedPalette(control);
            const QColor base = control->property("kest_face").toBool() ? around.color(QPalette::Button)
                                                                        : around.color(QPalette::Base);
            const QString sheet = QStringLiteral("QLineEdit { border: 1px solid %1; background: %2; padding: 0px 1px; }")
                                      .arg(around.color(QPalette::Dark).name(), base.name());
            if (control->styleSheet() != sheet) control->setStyleSheet(sheet);
        });
        ShowFocus(control);
    } else if (qobject_cast<QAbstractButton*>(control)) {
        FollowPalette(control, "flat", [control] {
            const QPalette around = InheritedPalette(control);
            const auto colour = [&around](QPalette::ColorRole role) { return around.color(role).name(); };
            const QString sheet =
                QStringLiteral("QAbstractButton { border: 1px solid %1; background: %2; color: %3; padding: 0px; }"
                               "QAbstractButton:hover { background: %4; }"
                               "QAbstractButton:pressed { background: %5; }"
                               "QAbstractButton:disabled { color: %6; }")
                    .arg(colour(QPalette::Dark), colour(QPalette::Button), colour(QPalette::ButtonText),
                         colour(QPalette::Midlight), colour(QPalette::Mid),
                         around.color(QPalette::Disabled, QPalette::ButtonText).name());
            if (control->styleSheet() != sheet) control->setStyleSheet(sheet);
        });
        ShowFocus(control);
    } else if (auto* frame = qobject_cast<QFrame*>(control)) {
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        frame->setLineWidth(1);
        frame->setMidLineWidth(0);
        FollowPalette(frame, "flat", [frame] {
            const QColor line = InheritedPalette(frame).color(QPalette::Dark);
            if (frame->palette().color(QPalette::WindowText) == line) return;
            QPalette palette = frame->palette();
            palette.setColor(QPalette::WindowText, line);
            frame->setPalette(palette);
        });
        if (frame->focusPolicy() & Qt::TabFocus) ShowFocus(frame);
    }
}

void SetFormFont(QWidget* form) {
    if (!form) return;
    QFont font(QStringLiteral("Tahoma"));
    // Where Tahoma is missing, fontconfig picks the nearest sans face and Qt falls back
    // per glyph for the Chinese captions.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(false);
    font.setItalic(false);
    form->setFont(font);
    for (QWidget* child : form->findChildren<QWidget*>()) child->setFont(font);
}

// --- contrast -------------------------------------------------------------------------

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

// --- focus ring ------------------------------------------------------------------------

namespace {
// Qt's focus frame places itself around its widget (over the parent, outside the
// widget's own area) and follows its moves; the style would draw nothing on Linux, so
// the ring is painted here.
class FocusRing : public QFocusFrame {
public:
    explicit FocusRing(QWidget* parent) : QFocusFrame(parent) { setObjectName(QStringLiteral("kest_focusRing")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colour = widget() ? widget()->palette().color(QPalette::Highlight) : palette().color(QPalette::Highlight);
        const QRect r = rect();
        const int w = 2;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
        painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
        painter.fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
        painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
    }
};

class FocusWatcher : public QObject {
public:
    explicit FocusWatcher(QWidget* control) : QObject(control), control_(control) {
        setObjectName(QStringLiteral("kest_focusWatcher"));
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_) return false;
        if (event->type() == QEvent::FocusIn) {
            if (!ring_) ring_ = new FocusRing(control_->parentWidget() ? control_->parentWidget() : control_);
            ring_->setWidget(control_);
            ring_->show();
            ring_->update();
        } else if (event->type() == QEvent::FocusOut && ring_) {
            ring_->setWidget(nullptr);
            ring_->hide();
        }
        return false;
    }

private:
    QWidget* control_;
    QPointer<FocusRing> ring_;
};
} // namespace

void ShowFocus(QWidget* control) {
    if (!control || control->findChild<FocusWatcher*>(QStringLiteral("kest_focusWatcher"), Qt::FindDirectChildrenOnly))
        return;
    new FocusWatcher(control);
}

// --- screen readers ---------------------------------------------------------------------

namespace {
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) text = static_cast<LinkLabel*>(widget())->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<LinkLabel*>(widget())->activate();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* KestAccessibleFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    // Answer for the object's own class only, so Qt's interfaces for its base classes are
    // not consulted first.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* link = dynamic_cast<LinkLabel*>(widget)) return new LinkAccessible(link);
    if (widget->isWindow() && widget->property("kest_accessibleWindow").toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

void InstallAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(KestAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// An interface made before the factory could answer (an event sent while the widget
// was being built) stays in Qt's cache; drop it so the next query asks the factory.
void ForgetAccessible(QObject* object) {
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}
} // namespace

void ExposeAsWindow(QWidget* window) {
    if (!window) return;
    InstallAccessibleFactory();
    window->setProperty("kest_accessibleWindow", true);
    ForgetAccessible(window);
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    InstallAccessibleFactory();
    // QLabel's constructor may have had a plain label's interface made already.
    ForgetAccessible(this);
    // Plain text: a rich-text link of QLabel would open the address by itself.
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ShowFocus(this);
    FollowPalette(this, "link", [this] {
        const QColor colour = ReadableLinkColour(InheritedPalette(this));
        if (palette().color(QPalette::WindowText) == colour) return;
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
    });
}


void LinkLabel::activate() {
    if (onActivate_) onActivate_();
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (!event->isAutoRepeat()) activate();
        event->accept();
        return;
    default: QLabel::keyPressEvent(event);
    }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A left release on the label is a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        activate();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
