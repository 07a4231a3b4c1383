// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// The tool's options: five check boxes over ToolSettings. OK applies and stores them;
// Cancel, Esc and the close box change nothing.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget* owner);

    void apply();

private:
    QCheckBox* alwaysOnTop_ = nullptr;
    QCheckBox* easyMode_ = nullptr;
    QCheckBox* lowerMd5_ = nullptr;
    QCheckBox* calcMd5Entry_ = nullptr;
    QCheckBox* copyMd5Entry_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
