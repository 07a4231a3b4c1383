#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// The tool's options: five check boxes over ToolSettings. OK applies and stores them;
// Cancel, Esc and the close box change nothing.
class frm_Set : public QDialog {
    Q_OBJECT
public:
    explicit frm_Set(QWidget* owner);

    void cmdOk_Click();

private:
    QCheckBox* chkAlwaysOnTop = nullptr;
    QCheckBox* chkEasyMode = nullptr;
    QCheckBox* chkLowerMD5 = nullptr;
    QCheckBox* chkCalcMD5 = nullptr;
    QCheckBox* chkCopyMD5 = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};
