// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings.h"

#include <QDialog>

class QCheckBox;
class QKeyEvent;
class QPushButton;

// The options dialog: the four on/off settings. Save takes and applies them; the close
// box drops them. Save is not the cancel button, so Esc does nothing.
//
// Save applies at once the owner's (the main window's) topmost state and the context-menu
// entry, and reports the settings it stored, so that the main window shows its digests in
// the saved letter case. A digest still being computed takes the new case when it is shown.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget* owner);

signals:
    // After Save has stored and applied them, before the dialog closes.
    void saved(const CheckerSettingsData& settings);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void save();

    QWidget* owner_;
    QCheckBox* alwaysOnTop_;
    QCheckBox* menuEntry_;
    QCheckBox* startInStringView_;
    QCheckBox* lowerHash_;
    QPushButton* saveButton_;
};

// cmdSet: opens a new options dialog over the owner (the main window) and returns at once.
OptionsDialog* OpenOptionsDialog(QWidget* owner);
