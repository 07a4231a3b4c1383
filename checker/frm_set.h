#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// The options dialog: the four on/off settings. Save takes and applies them; the close
// box drops them.
class frm_Set : public QDialog {
    Q_OBJECT
public:
    explicit frm_Set(QWidget* mainWindow);

private:
    void cmdSave_Click();

    QWidget* mainWindow_;
    QCheckBox* chkAlwaysOnTop;
    QCheckBox* chkAddMenu;
    QCheckBox* chkCalcStr;
    QCheckBox* chkLowerHash;
    QPushButton* cmdSave;
};
