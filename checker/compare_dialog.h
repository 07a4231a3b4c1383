// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <array>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The compare dialog: checks a typed or pasted digest against one of the three digests
// the main window showed when the dialog opened (a read that ends meanwhile changes
// nothing here).
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    explicit CompareDialog(QWidget* mainWindow);

private:
    void compare();
    void paste();
    void clear();

    // Index i stands for the same digest in all three: 0 MD family, 1 SHA family, 2 CRC32.
    std::array<QLabel*, 3> names_{};
    std::array<QLineEdit*, 3> digests_{};
    std::array<QRadioButton*, 3> choices_{};
    QButtonGroup* choiceGroup_;
    QLineEdit* value_;
    QPushButton* compareButton_;
    QPushButton* pasteButton_;
    QPushButton* clearButton_;
    QPushButton* closeButton_;
};

// cmdCompare: with a digest in the main window's MD row, opens a new compare dialog over
// it and returns at once; otherwise says so and returns null.
CompareDialog* OpenCompareDialog(QWidget* mainWindow);
