#include "toolkit.h"

#include <QFrame>
#include <QWidget>
#include <QWindow>

void SetTopmost(QWidget* window, bool on) {
    if (!window) return;
    window = window->window();
    if (window->testAttribute(Qt::WA_WState_Created) && window->windowHandle()) {
        // Change the native window in place; QWidget::setWindowFlag would re-create
        // (hide and re-show) it. Keep the widget's record of its flags in step.
        window->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on);
        window->overrideWindowFlags(window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    } else {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

void MakeFlat(QWidget* control) {
    if (auto* frame = qobject_cast<QFrame*>(control)) {
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        frame->setLineWidth(1);
    }
}

void SetFormFont(QWidget* form) {
    if (!form) return;
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(false);
    font.setItalic(false);
    form->setFont(font);
    for (QWidget* child : form->findChildren<QWidget*>()) child->setFont(font);
}
