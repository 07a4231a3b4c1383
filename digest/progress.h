#pragma once

#include <QString>

// The five drawing operations of the progress strip, plus the "let pending window
// events run" step the long file loops take between blocks. The engines only ever
// talk to this interface, so they run without a window; the checker's main window
// implements it, and tests record the calls.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetProgressCaption(const QString& caption) = 0;
    // SetProgressCaption, ClearProgress, then an immediate repaint.
    virtual void StartProgress(const QString& caption) = 0;
    virtual void ClearProgress() = 0;
    // Extends the bar from the left to fraction (0..1) of the strip; earlier bars stay.
    virtual void DrawProgress(double fraction) = 0;
    virtual void FillProgress() = 0;
    virtual void YieldToEvents() = 0;
};

// Forwards to a sink that may be null, so the engines need no null checks of their own.
class ProgressRef {
public:
    explicit ProgressRef(ProgressSink* sink) : sink_(sink) {}
    void start(const QString& caption) const { if (sink_) sink_->StartProgress(caption); }
    void clear() const { if (sink_) sink_->ClearProgress(); }
    void draw(double fraction) const { if (sink_) sink_->DrawProgress(fraction); }
    void fill() const { if (sink_) sink_->FillProgress(); }
    void yieldToEvents() const { if (sink_) sink_->YieldToEvents(); }

private:
    ProgressSink* sink_;
};
