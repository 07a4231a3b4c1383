#include "toolkit.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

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

void UseButtonFaceBase(QWidget* box) {
    if (!box) return;
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
}

void MakeFlat(QWidget* control) {
    if (!control) return;
    // A one-pixel line in the style's dark shade; the background stays the control's own,
    // so "face" boxes keep their button-face colour.
    if (qobject_cast<QLineEdit*>(control)) {
        // A style sheet replaces the palette's base colour, so the one in force goes in by value.
        control->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(dark); background: %1; padding: 0px 1px; }")
                                   .arg(control->palette().color(QPalette::Base).name()));
    } else if (qobject_cast<QAbstractButton*>(control)) {
        control->setStyleSheet(QStringLiteral(
            "QAbstractButton { border: 1px solid palette(dark); background: palette(button); padding: 0px; }"
            "QAbstractButton:hover { background: palette(midlight); }"
            "QAbstractButton:pressed { background: palette(mid); }"
            "QAbstractButton:disabled { color: palette(mid); }"));
    } else if (auto* frame = qobject_cast<QFrame*>(control)) {
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        frame->setLineWidth(1);
        frame->setMidLineWidth(0);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Dark));
        frame->setPalette(palette);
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
