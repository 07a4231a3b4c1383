// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_topmost.h"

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
