// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The five drawing operations of the progress strip. The engines only ever talk to this
// interface, so they run without a window; the checker's main window implements it, and
// tests record the calls.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setCaption(const QString& caption) = 0;
    // setCaption, clear, then an immediate repaint.
    virtual void start(const QString& caption) = 0;
    virtual void clear() = 0;
    // Extends the bar from the left to fraction (0..1) of the strip; earlier bars stay.
    virtual void draw(double fraction) = 0;
    virtual void fill() = 0;
};

// When a stage draws: after every `every` whole blocks of `block` bytes, at
// (whole blocks read / whole blocks of the file) x scale. The tail after the last whole
// block draws nothing.
struct DrawSchedule {
    qint64 block;
    qint64 every;
    double scale;
};

// Forwards to a sink that may be null, so the engines need no null checks of their own.
class ProgressRef {
public:
    explicit ProgressRef(ProgressSink* sink) : sink_(sink) {}
    void start(const QString& caption) const { if (sink_) sink_->start(caption); }
    void clear() const { if (sink_) sink_->clear(); }
    void draw(double fraction) const { if (sink_) sink_->draw(fraction); }
    void fill() const { if (sink_) sink_->fill(); }
    // The draws that a file of `length` bytes owes as the bytes read go from `before` to
    // `after`.
    void drawPassed(const DrawSchedule& schedule, qint64 length, qint64 before, qint64 after) const {
        const qint64 whole = length / schedule.block;
        const qint64 step = schedule.block * schedule.every;
        for (qint64 mark = (before / step + 1) * step; mark <= after && mark / schedule.block <= whole; mark += step)
            draw(double(mark / schedule.block) / double(whole) * schedule.scale);
    }

private:
    ProgressSink* sink_;
};
