// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <initializer_list>

#include "dialogs.h"
#include "twips.h"

// Layout helpers of the checker's dialogs. Their layouts are drawn in twips (see
// TwipsToPixels).
inline void PlaceTwips(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// A label that sizes itself to its caption: only its corner is laid out.
inline void PlaceAutoSize(QLabel* label, int left, int top) {
    label->move(TwipsToPixels(left), TwipsToPixels(top));
    label->adjustSize();
}

// Tab order as the controls are listed, first to last.
inline void SetTabChain(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* control : order) {
        if (previous) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

// Fixed-size dialog with a title bar holding only a close box and no window icon,
// modal to the main window only: the main window's read goes on while it is open.
// A tool window gets the small title bar and stays out of the task bar.
inline void SetUpFixedDialog(QDialog* dialog, bool toolWindow, const QString& caption, int widthTwips,
                             int heightTwips) {
    dialog->setWindowFlags((toolWindow ? Qt::Tool : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(caption);
    dialog->setWindowIcon(QIcon());
    dialog->setFixedSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
    dialog->setWindowModality(Qt::WindowModal);
    // Each opening builds a fresh dialog; a closed one goes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
}

// The checker's message box: title "提示", one OK button, no icon.
inline void ShowCheckerMessage(QWidget* owner, const QString& text) {
    dialogs::ShowMessage(owner, text, QStringLiteral("提示"), dialogs::MsgIcon::None);
}
