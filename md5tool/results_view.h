// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results_store.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArrayView>
#include <QPoint>
#include <QString>

#include <memory>
#include <unordered_map>
#include <utility>

class QMenu;
class QTextLayout;

// The read-only results box. Its text lives in a ResultsStore and only the lines on
// show are laid out, so a million lines cost their bytes and nothing per line besides;
// appending, scrolling, selecting and copying take the same time however many there are.
//
// It behaves as a read-only QPlainTextEdit that may be selected from with the mouse and
// the keyboard: a caret, the platform's move and select keys, click, drag, shift-click,
// double-click for a word and triple-click for a line, long lines wrapped at the width,
// the vertical scroll bar counting lines. Appending leaves the caret, the selection and
// the view where they are. Positions count as in QTextCursor: UTF-16 units, one for each
// line break. Screen readers get the text through QAccessibleTextInterface.
class ResultsView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ResultsView(QWidget* parent = nullptr);
    ~ResultsView() override;

    // Whole lines of UTF-8, each ending in CR LF (or LF).
    void append(QByteArrayView utf8);
    void clear();

    const ResultsStore& store() const { return store_; }
    bool isEmpty() const { return store_.isEmpty(); }
    // Every line followed by lineBreak; toPlainText() as QPlainTextEdit gives it.
    QString text(QStringView lineBreak) const { return store_.text(lineBreak); }
    QString toPlainText() const { return text(u"\n"); }

    qint64 position() const { return position_; }
    qint64 anchor() const { return anchor_; }
    bool hasSelection() const { return position_ != anchor_; }
    QString selectedText(QStringView lineBreak) const { return store_.text(anchor_, position_, lineBreak); }
    // Clamped to the text; neither scrolls.
    void setSelection(qint64 anchor, qint64 position);
    void setCaret(qint64 position) { setSelection(position, position); }
    void selectAll();
    // The selection to the clipboard, lines ending in CR LF.
    void copy();

    // The caret's rectangle (or that of any position) in viewport coordinates, one pixel
    // wide; what lies above or below the view is placed by whole lines.
    QRect cursorRect() const { return cursorRect(position_); }
    QRect cursorRect(qint64 position) const;
    // The position nearest to a point of the viewport.
    qint64 positionAt(const QPoint& point) const;
    // Scrolls so that the position's line is on show.
    void ensureVisible(qint64 position);
    qsizetype firstVisibleLine() const;
    // The row on screen that holds position, as Home and End find its ends.
    std::pair<qint64, qint64> rowAround(qint64 position) const;

    // Copy and Select All, as QPlainTextEdit's read-only menu has them.
    QMenu* createStandardContextMenu(const QPoint& viewportPos);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void textChanged();
    void selectionChanged();
    void cursorPositionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Unit { Char, Word, Line };
    struct Row {
        qsizetype line = 0;
        int row = 0;
    };

    QTextLayout* layoutOf(qsizetype line) const;
    qreal heightOf(qsizetype line) const;
    qreal topOf(qsizetype line) const; // viewport y of the line's first row
    void forgetLayouts();
    void updateScrollRange();
    qsizetype lastLine() const { return store_.lineCount(); } // the empty one after all
    Row rowOf(qint64 position) const;
    qint64 positionInRow(Row row, qreal x) const;
    qreal caretX(qint64 position) const;
    bool rowAbove(Row& row) const;
    bool rowBelow(Row& row) const;
    qint64 moved(QKeySequence::StandardKey key, bool* vertical);
    std::pair<qint64, qint64> unitAround(qint64 position, Unit unit) const;
    void moveCaret(qint64 position, bool keepAnchor, bool vertical = false);
    void extendTo(const QPoint& point);
    void selectionToPrimary();
    void showCaret();
    void notifyCaret(qint64 oldAnchor, qint64 oldPosition);

    ResultsStore store_;
    qint64 anchor_ = 0, position_ = 0;
    qreal wantedX_ = -1; // the x that up and down keep, -1 when not moving vertically
    // Mouse selection: the unit it grows by and what the first click took.
    Unit unit_ = Unit::Char;
    qint64 unitFrom_ = 0, unitTo_ = 0;
    bool dragging_ = false;
    QPoint lastPoint_;
    QPoint lastClick_;
    qint64 lastDoubleClickMs_ = -1;
    QBasicTimer blink_, autoScroll_;
    bool caretOn_ = false;
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> layouts_;
    mutable qreal layoutWidth_ = -1;
};
