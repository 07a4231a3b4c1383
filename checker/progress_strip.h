// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "progress.h"

#include <QColor>
#include <QFrame>
#include <QRect>
#include <QString>
#include <functional>

class Announcer;
class QLabel;
class QPaintEvent;
class QPalette;

// What a checksum list beside the shown file said to its digest.
enum class CheckOutcome {
    Match,
    Mismatch,
    Unchecked, // the file's digest could not be had
};

// The colours of an outcome on a palette: the strip's background and text while it shows
// the outcome, and the ring around the digest box it is about. The text always reads at
// kReadableContrast or better on the background; a mismatch is red and a match a calm
// green, in light and dark schemes alike (a dark one gets darker fills, lighter rings).
struct OutcomeColours {
    QColor background;
    QColor text;
    QColor ring; // invalid: no ring (Unchecked)
};
OutcomeColours OutcomeColoursFor(CheckOutcome outcome, const QPalette& around);

// picProgress: a strip that keeps what was drawn on it. Only the widest bar matters
// (bars always start at the left edge and earlier ones stay), so that fraction is the
// whole drawing and every repaint paints from it. Screen readers see a progress bar whose
// value is the drawn fraction in whole percent.
class ProgressPicture : public QFrame {
    Q_OBJECT
public:
    explicit ProgressPicture(QWidget* parent = nullptr);
    static QColor BarColour() { return QColor(10, 36, 106); }

    void clearDrawing();
    void drawBar(double fraction);
    double drawnFraction() const { return drawn_; }
    // Width in pixels of the drawn bar inside the frame.
    int barWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double drawn_ = 0.0;
};

// The five strip operations on the bar (picProgress) and the caption (lblProgress) on its
// panel (picMain). The file job drives them from the event loop as the read goes on.
class ProgressStrip : public ProgressSink {
public:
    ProgressStrip(ProgressPicture* bar, QWidget* captionPanel, QLabel* captionLabel);

    void setCaption(const QString& caption) override;
    void start(const QString& caption) override;
    void clear() override;
    void draw(double fraction) override;
    void fill() override;

    // A caption that may be longer than its panel: the panel grows leftwards over the whole
    // strip (whose bar is full by then) and takes the outcome's colours. The caption's
    // middle is elided only if even that is too narrow; the label's accessible name keeps
    // it whole. Any of the five operations above puts the panel and the caption
    // back as they were.
    void showOutcome(const QString& caption, CheckOutcome outcome);
    bool showsOutcome() const { return outcomeShown_; }

    double drawnFraction() const;
    QString caption() const;

    // Tells a screen reader what the strip says now that the work ended (the focus is
    // elsewhere, and the caption and the digests change without moving it).
    void announce(const QString& text);
    QString lastAnnouncement() const;

    // Called after every operation (not for the steps of start); tests record the
    // states here.
    using Observer = std::function<void(const char* operation)>;
    void setObserver(Observer observer) { observer_ = std::move(observer); }

private:
    void notify(const char* operation) const;
    void hideOutcome();

    ProgressPicture* picture_;
    QWidget* holder_;
    QLabel* label_;
    Announcer* announcer_;
    Observer observer_;
    bool starting_ = false;
    bool outcomeShown_ = false;
    QRect holderHome_; // the panel's own place while it shows an outcome
    QPoint labelHome_;
    QString captionHome_; // the caption the outcome replaced ("完成")
};
