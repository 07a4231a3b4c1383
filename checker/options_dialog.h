// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QKeyEvent;
class QPushButton;

// The options dialog: the four on/off settings. Save takes and applies them; the close
// box drops them. Save is not the cancel button, so Esc does nothing.
//
// Save applies at once what it can: the main window's topmost state, the context-menu
// entry, and the letter case of the digests the main window shows. A digest still being
// computed takes the new case when it is shown.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget* mainWindow);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void save();

    QWidget* mainWindow_;
    QCheckBox* alwaysOnTop_;
    QCheckBox* addMenu_;
    QCheckBox* calcString_;
    QCheckBox* lowerHash_;
    QPushButton* saveButton_;
};

// cmdSet: opens a new options dialog over the main window and returns at once.
OptionsDialog* OpenOptionsDialog(QWidget* mainWindow);
