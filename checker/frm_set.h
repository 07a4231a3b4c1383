#pragma once

#include <QDialog>

class QCheckBox;
class QKeyEvent;
class QPushButton;

// The options dialog: the four on/off settings. Save takes and applies them; the close
// box drops them. Save is not the cancel button, so Esc does nothing.
class frm_Set : public QDialog {
    Q_OBJECT
public:
    explicit frm_Set(QWidget* mainWindow);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cmdSave_Click();

    QWidget* mainWindow_;
    QCheckBox* chkAlwaysOnTop;
    QCheckBox* chkAddMenu;
    QCheckBox* chkCalcStr;
    QCheckBox* chkLowerHash;
    QPushButton* cmdSave;
};
