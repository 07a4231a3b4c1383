// SPDX-License-Identifier: GPL-3.0-or-later
#include "focus_ring.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <QWidget>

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
        // The colour comes from the control being framed, whose palette may differ from the
        // ring's. widget() is null once the focus has left, hence the fallback.
        const QColor colour = widget() ? widget()->palette().color(QPalette::Highlight) : palette().color(QPalette::Highlight);
        const QRect r = rect();
        const int w = 2;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
        // QRect::bottom() is top + height - 1, so the + 1 is needed: at height 20 it is 19, and
        // the bar starts at 18 and fills rows 18 and 19.
        painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
        painter.fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
        painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
    }
};

class FocusWatcher : public QObject {
public:
    // The control owns its watcher as a child, so control_ stays valid as long as events are
    // filtered.
    explicit FocusWatcher(QWidget* control) : QObject(control), control_(control) {
        setObjectName(QStringLiteral("kest_focusWatcher"));
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_) return false;
        if (event->type() == QEvent::FocusIn) {
            // Made on the first focus and then reused. The QPointer turns null if Qt deletes the
            // ring along with its parent, and the next focus makes a new one.
            if (!ring_) ring_ = new FocusRing(control_->parentWidget() ? control_->parentWidget() : control_);
            ring_->setWidget(control_);
            ring_->show();
            ring_->update();
        } else if (event->type() == QEvent::FocusOut && ring_) {
            ring_->setWidget(nullptr);
            ring_->hide();
        }
        // Returning false passes the event on, so the control still handles its own focus change.
        return false;
    }

private:
    QWidget* control_;
    QPointer<FocusRing> ring_;
};
} // namespace

void ShowFocus(QWidget* control) {
    // FocusWatcher has no Q_OBJECT, so the search goes by object name. A second call finds the
    // first watcher and adds none.
    if (!control || control->findChild<FocusWatcher*>(QStringLiteral("kest_focusWatcher"), Qt::FindDirectChildrenOnly))
        return;
    new FocusWatcher(control);
}
