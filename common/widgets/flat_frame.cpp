// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat_frame.h"

#include "focus_ring.h"
#include "palette.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QVariant>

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
