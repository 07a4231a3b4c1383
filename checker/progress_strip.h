#pragma once

#include "progress.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QPaintEvent;

// picProgress: a strip that keeps what was drawn on it. Only the widest bar matters
// (bars always start at the left edge and earlier ones stay), so that fraction is the
// whole drawing and every repaint paints from it.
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

// The five strip operations on picProgress / picMain / lblProgress. The file job drives
// them from the event loop as the read goes on.
class ProgressStrip : public ProgressSink {
public:
    ProgressStrip(ProgressPicture* picProgress, QWidget* picMain, QLabel* lblProgress);

    void SetProgressCaption(const QString& caption) override;
    void StartProgress(const QString& caption) override;
    void ClearProgress() override;
    void DrawProgress(double fraction) override;
    void FillProgress() override;

    double drawnFraction() const;
    QString caption() const;

    // Called after every operation (not for the steps of StartProgress); tests record the
    // states here.
    using Observer = std::function<void(const char* operation)>;
    void setObserver(Observer observer) { observer_ = std::move(observer); }

private:
    void notify(const char* operation) const;

    ProgressPicture* picture_;
    QWidget* holder_;
    QLabel* label_;
    Observer observer_;
    bool starting_ = false;
};
