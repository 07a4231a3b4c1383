// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two runs every window of a program takes: each window under desktop fonts of 9, 12
// and 16 pt, and each with the font qt6ct sets. A program's test names its windows
// (windowRows) and checks one (checkWindow).
#include "fit_check.h"

#include <QApplication>
#include <QObject>
#include <QTest>

namespace fit {

class WindowFitTest : public QObject {
    Q_OBJECT

protected:
    virtual void windowRows(bool withPoints) = 0;
    virtual void checkWindow(int which) = 0;

private slots:
    void textsFit_data() { windowRows(true); }
    void textsFit() {
        QFETCH(int, which);
        QFETCH(int, points);
        const DesktopFont font(points);
        checkWindow(which);
    }

    // The same with the font a user sets through qt6ct (its qt6ct.conf asks for 16 pt),
    // where the suite runs this with that platform theme.
    void themeFont_data() { windowRows(false); }
    void themeFont() {
        if (const char* why = WhyNoQt6ctFont()) QSKIP(why);
        QCOMPARE(QApplication::font().pointSize(), 16);
        QFETCH(int, which);
        checkWindow(which);
    }
};

} // namespace fit
