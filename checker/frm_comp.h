#pragma once

#include <QDialog>

#include <array>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The compare dialog: checks a typed or pasted digest against one of the three digests
// the main window showed when the dialog opened.
class frm_Comp : public QDialog {
    Q_OBJECT
public:
    explicit frm_Comp(QWidget* mainWindow);

private:
    void cmdComp_Click();
    void cmdPaste_Click();
    void cmdClear_Click();

    // Index i stands for the same digest in all three: 0 MD family, 1 SHA family, 2 CRC32.
    std::array<QLabel*, 3> lblHash{};
    std::array<QLineEdit*, 3> txtHash{};
    std::array<QRadioButton*, 3> optHash{};
    QButtonGroup* grpHash;
    QLineEdit* txtComp;
    QPushButton* cmdComp;
    QPushButton* cmdPaste;
    QPushButton* cmdClear;
    QPushButton* cmdClose;
};
