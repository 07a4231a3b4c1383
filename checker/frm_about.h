#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// "版本号: " and the version as major.minor.revision, each without leading zeros.
QString AboutVersionText(const QString& version);

// The About box: name, version, date, copyright and the home-page link.
class frm_About : public QDialog {
    Q_OBJECT
public:
    explicit frm_About(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void lblURL_Click();

    QLabel* Label2;
    QFrame* Frame1;
    QLabel* lblVer;
    QLabel* lblDate;
    QLabel* lblCR;
    QLabel* Label1;
    QLabel* lblURL;
    QPushButton* cmdOk;
};
