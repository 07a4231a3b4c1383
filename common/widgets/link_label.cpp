// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_label.h"

#include "accessible_factory.h"
#include "focus_ring.h"
#include "palette.h"
#include "screen_reader.h"

#include <QKeyEvent>
#include <QMouseEvent>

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
