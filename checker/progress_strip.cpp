#include "progress_strip.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

ProgressPicture::ProgressPicture(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
}

void ProgressPicture::clearDrawing() {
    drawn_ = 0.0;
    update();
}

void ProgressPicture::drawBar(double fraction) {
    if (!(fraction > drawn_)) return; // NaN and narrower bars add nothing to what is drawn
    drawn_ = fraction;
    update();
}

int ProgressPicture::barWidth() const {
    // The bar is measured against the strip's outer width and clipped to the inside.
    const double w = std::min(drawn_, 1.0) * width();
    return std::min(int(std::lround(w)), contentsRect().width());
}

void ProgressPicture::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const int w = barWidth();
    if (w <= 0) return;
    const QRect inner = contentsRect();
    QPainter painter(this);
    painter.fillRect(QRect(inner.left(), inner.top(), w, inner.height()), BarColour());
}

ProgressStrip::ProgressStrip(ProgressPicture* picProgress, QWidget* picMain, QLabel* lblProgress)
    : picture_(picProgress), holder_(picMain), label_(lblProgress) {}

void ProgressStrip::notify(const char* operation) const {
    if (observer_ && !starting_) observer_(operation);
}

void ProgressStrip::SetProgressCaption(const QString& caption) {
    label_->setText(caption);
    label_->adjustSize();
    label_->move((holder_->width() - label_->width()) / 2, label_->y());
    notify("SetProgressCaption");
}

void ProgressStrip::StartProgress(const QString& caption) {
    starting_ = true; // observers see the one operation, not its steps
    SetProgressCaption(caption);
    ClearProgress();
    starting_ = false;
    picture_->repaint();
    notify("StartProgress");
}

void ProgressStrip::ClearProgress() {
    picture_->clearDrawing();
    notify("ClearProgress");
}

void ProgressStrip::DrawProgress(double fraction) {
    picture_->drawBar(fraction);
    notify("DrawProgress");
}

void ProgressStrip::FillProgress() {
    picture_->drawBar(1.0);
    notify("FillProgress");
}

double ProgressStrip::drawnFraction() const { return picture_->drawnFraction(); }
QString ProgressStrip::caption() const { return label_->text(); }
