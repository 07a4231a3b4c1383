// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the main window shows when 比较 is pressed. Index i stands for the same row in
// both: 0 the MD family, 1 the SHA family, 2 CRC32.
struct ShownDigests {
    std::array<QString, 3> algorithms{QStringLiteral("MD5"), QStringLiteral("SHA1"), QStringLiteral("CRC32")};
    std::array<QString, 3> digests; // as shown, "None" for one that could not be had
};

// The compare dialog: checks a typed or pasted digest against one of the three digests
// the main window showed when the dialog opened (a read that ends meanwhile changes
// nothing here).
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    CompareDialog(const ShownDigests& shown, QWidget* owner);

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

// cmdCompare: with a digest in the MD row, opens a new compare dialog over the owner (the
// main window) and returns at once; otherwise says so and returns null.
CompareDialog* OpenCompareDialog(QWidget* owner, const ShownDigests& shown);
