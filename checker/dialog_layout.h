// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <initializer_list>

#include "dialogs.h"
#include "toolkit.h"

// Layout helpers of the checker's dialogs. Their forms are drawn in twips (see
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
inline void SetUpFixedDialog(QDialog* form, bool toolWindow, const QString& caption, int widthTwips,
                             int heightTwips) {
    form->setWindowFlags((toolWindow ? Qt::Tool : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
    form->setWindowTitle(caption);
    form->setWindowIcon(QIcon());
    form->setFixedSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
    form->setWindowModality(Qt::WindowModal);
    // Each opening builds a fresh dialog; a closed one goes.
    form->setAttribute(Qt::WA_DeleteOnClose);
}

// Text of a main-window child found by object name; empty when there is no such child.
template <class Control>
QString ChildText(const QWidget* window, const char* name) {
    const Control* control = window ? window->findChild<Control*>(QLatin1String(name)) : nullptr;
    return control ? control->text() : QString();
}

// The checker's message box: title "提示", one OK button, no icon.
inline void ShowCheckerMessage(QWidget* owner, const QString& text) {
    dialogs::ShowMessage(owner, text, QStringLiteral("提示"), dialogs::MsgIcon::None);
}
