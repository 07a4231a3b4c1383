// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader is told beyond what Qt tells it by itself: a read-only box read
// once and whole, option buttons without their frame's caption, algorithm menus that say
// which menu and which item, a drawn strip as a progress bar, and announcements of what
// changed without a focus move. Each function marks its widget for the accessibility
// factory of accessible_factory.cpp; call it right after the widget is made.

#include <QString>
#include <QWidget>

class QAbstractButton;
class QAccessibleInterface;
class QLineEdit;
class QMenu;
class QObject;
class QTimer;

// A read-only line box whose text Orca reads once and whole as the box takes the focus:
// its one attribute run covers the text (Qt's gives runs of no length, which Orca joins
// into one that leaves out the last character), and Tab does not select the text (the
// selection would be read before the focus, and its removal after it).
void ReadAsWhole(QLineEdit* box);

// An option button whose frame's caption is not read again as its group's label: Orca
// announces the frame when the focus enters it.
void LeaveOutFrameCaption(QAbstractButton* option);

// A pop-up menu listed among its window's children while it is open, whose items say
// which menu they are in and where: "MD 算法 菜单，第 2 项，共 3 项".
void DescribeMenuPlaces(QMenu* menu);

// A widget that draws progress exposed as a progress bar from 0 to 100.
void ExposeAsProgressBar(QWidget* bar);
// Its value, told to screen readers when the whole percent changes.
void SetProgressValue(QWidget* bar, int percent);
int ProgressValue(const QWidget* bar);

// Says a short text without moving the focus: a notification that shows itself again
// with the text as its name. Orca 43 speaks a notification when it is shown; Qt 6.4 has
// no announcement event of its own. Nothing is drawn.
// The text shows a moment later: a screen reader busy with the events of a closing dialog
// drops what comes meanwhile (Orca: "deluge"); a second text in that moment replaces the
// first.
class Announcer : public QWidget {
public:
    explicit Announcer(QWidget* parent);
    void announce(const QString& text);
    QString lastText() const { return pending_.isEmpty() ? accessibleName() : pending_; }

private:
    void showText();
    QTimer* timer_;
    QString pending_;
};

// A top-level window of our own class exposed as a window (a frame), as Qt does for
// QMainWindow (a plain QWidget would be a filler), listing its open menus among its
// children; the focus going to its pop-up menus and back is not told as an activation.
void ExposeWindowToScreenReaders(QWidget* window);

// The interfaces above, for the factory.
QAccessibleInterface* ScreenReaderInterface(const QString& className, QObject* object);
// Drops an interface made before the widget was marked, so the next query asks again.
void ForgetAccessible(QObject* object);
