// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two runs every window of a program takes: each window under desktop fonts of 9, 12
// and 16 pt, and each with the font qt6ct sets. A program's test names its windows
// (windowRows) and checks one (checkWindow). Also what both programs' layout tests share.
#include "fit_check.h"
#include "twips.h"

#include <QApplication>
#include <QList>
#include <QObject>
#include <QRect>
#include <QTest>

#include <initializer_list>
#include <utility>

namespace fit {

// The desktop fonts a user may set, in points.
inline constexpr int kPoints[] = {9, 12, 16};

// One row a desktop font, for a test that fetches "points".
inline void PointsRows() {
    QTest::addColumn<int>("points");
    for (int points : kPoints) QTest::addRow("%d pt", points) << points;
}

// The rows of textsFit (withPoints: each window at each desktop font) or of themeFont.
template <class Which>
void WindowRows(bool withPoints, std::initializer_list<std::pair<const char*, Which>> windows) {
    QTest::addColumn<int>("which");
    if (withPoints) QTest::addColumn<int>("points");
    for (const auto& [name, which] : windows) {
        if (!withPoints) QTest::newRow(name) << int(which);
        else
            for (int points : kPoints) QTest::addRow("%s, %d pt", name, points) << int(which) << points;
    }
}

// Fails the running test unless collect(geometry) gathers the same rectangles under
// every desktop font. collect may fail the test itself (QVERIFY), which ends this too.
template <class Collect> void SameAtEveryFont(Collect collect) {
    QList<QRect> first;
    for (int points : kPoints) {
        const DesktopFont font(points);
        QList<QRect> geometry;
        collect(geometry);
        if (QTest::currentTestFailed()) return;
        if (first.isEmpty()) first = geometry;
        else QCOMPARE(geometry, first);
    }
}

// A control of a dialog laid out in twips, by object name, as its layout places it.
struct TwipsRow {
    const char* name;
    int left, top, width, height;
};

inline QRect Laid(const TwipsRow& r) {
    return QRect(TwipsToPixels(r.left), TwipsToPixels(r.top), TwipsToPixels(r.width),
                 TwipsToPixels(r.height));
}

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
