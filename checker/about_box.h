// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class LinkLabel;
class QFrame;
class QLabel;
class QPushButton;

// "版本号: " and the version as major.minor.revision, each without leading zeros.
QString AboutVersionText(const QString& version);

// The About box: name, version, date, copyright and the home-page link.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* mainWindow);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openHomePage();

    QLabel* title_;
    QFrame* frame_;
    QLabel* version_;
    QLabel* date_;
    QLabel* copyright_;
    QLabel* homeCaption_;
    LinkLabel* link_;
    QPushButton* ok_;
};

// cmdAbout: opens a new About box over the main window and returns at once.
AboutBox* OpenAboutBox(QWidget* mainWindow);
