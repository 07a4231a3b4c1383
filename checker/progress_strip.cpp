// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_strip.h"

#include "screen_reader.h"
#include "palette.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVariant>
#include <algorithm>
#include <cmath>

// Shows a job's progress as a bar with a caption beside it, and a check's outcome as a coloured
// panel laid over both. ProgressStrip passes each fraction on to ProgressPicture, which keeps the
// widest one and paints from it. showOutcome notes where the panel and label were before it moves
// them; setCaption, clear, draw and fill first run hideOutcome, which puts them back. The outcome
// itself is kept as a property of the panel, from which ApplyOutcomeColours works out the colours
// again.
ProgressPicture::ProgressPicture(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    ExposeAsProgressBar(this);
}

// The one way back to a narrower bar: drawBar ignores smaller fractions, so a second job that
// skips this would show nothing until it passed the first one's mark.
void ProgressPicture::clearDrawing() {
    drawn_ = 0.0;
    SetProgressValue(this, 0);
    update();
}

void ProgressPicture::drawBar(double fraction) {
    // Written as a negated > because NaN <= drawn_ is false and would let NaN through to be
    // stored.
    if (!(fraction > drawn_)) return; // NaN and narrower bars add nothing to what is drawn
    drawn_ = fraction;
    // Rounded down, so 100 is reported only for a full bar: 0.999 gives 99. The cap is for the
    // report alone; drawn_ keeps a fraction above 1 as it came.
    SetProgressValue(this, int(std::floor(std::min(drawn_, 1.0) * 100)));
    update();
}

int ProgressPicture::barWidth() const {
    // The bar is measured against the strip's outer width and clipped to the inside.
    const double w = std::min(drawn_, 1.0) * width();
    // With a strip 200 wide and a frame of 1 pixel on each side, 0.5 gives 100 pixels, while 1.0
    // gives 200, cut to the 198 inside.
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

namespace {

bool IsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

// The preferred text colour where it reads, else black or white, whichever reads better.
QColor ReadableOn(const QColor& background, const QColor& preferred) {
    if (ContrastRatio(preferred, background) >= kReadableContrast) return preferred;
    return ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background) ? QColor(Qt::white)
                                                                                         : QColor(Qt::black);
}

// The caption panel's outcome, kept on the widget so that its palette function needs nothing else.
constexpr const char* kOutcomeProperty = "kest_outcome";

void ApplyOutcomeColours(QWidget* holder) {
    const QVariant kept = holder->property(kOutcomeProperty);
    // hideOutcome leaves an invalid property, so a palette change that comes after it finds no
    // outcome to colour.
    if (!kept.isValid()) return;
    // The scheme must not be judged by the panel's own palette, which holds the outcome's fill
    // after the first pass. The light scheme's mismatch red (198, 40, 40) has a lightness of about
    // 0.47, so IsDark would take it for a dark scheme and the colours would switch.
    const OutcomeColours colours = OutcomeColoursFor(CheckOutcome(kept.toInt()), InheritedPalette(holder));
    QPalette palette = holder->palette();
    // setPalette causes a palette change of its own; stopping when both colours are in place keeps
    // that from going round again.
    if (palette.color(QPalette::Window) == colours.background && palette.color(QPalette::WindowText) == colours.text)
        return;
    palette.setColor(QPalette::Window, colours.background);
    palette.setColor(QPalette::WindowText, colours.text);
    holder->setPalette(palette);
}

} // namespace

OutcomeColours OutcomeColoursFor(CheckOutcome outcome, const QPalette& around) {
    const bool dark = IsDark(around);
    OutcomeColours c;
    switch (outcome) {
    case CheckOutcome::Match:
        c.background = dark ? QColor(0x1b, 0x4d, 0x2b) : QColor(0xd5, 0xf0, 0xdc);
        c.text = ReadableOn(c.background, dark ? QColor(0xd9, 0xf5, 0xe0) : QColor(0x0f, 0x4a, 0x22));
        c.ring = dark ? QColor(0x5c, 0xc2, 0x7a) : QColor(0x1e, 0x7e, 0x3e);
        break;
    case CheckOutcome::Mismatch:
        c.background = dark ? QColor(0xa8, 0x1c, 0x1c) : QColor(0xc6, 0x28, 0x28);
        c.text = ReadableOn(c.background, Qt::white);
        c.ring = dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc6, 0x28, 0x28);
        break;
    case CheckOutcome::Unchecked:
        // No fill of its own: the panel blends in with its surroundings, and the ring stays an
        // invalid colour.
        c.background = around.color(QPalette::Window);
        c.text = ReadableOn(c.background, around.color(QPalette::WindowText));
        break;
    }
    return c;
}

ProgressStrip::ProgressStrip(ProgressPicture* bar, QWidget* captionPanel, QLabel* captionLabel)
    : picture_(bar), holder_(captionPanel), label_(captionLabel),
      announcer_(new Announcer(bar->parentWidget() ? bar->parentWidget() : bar)) {
    // pos() counts from the bar's parent, which is also the announcer's when there is one. The
    // place is taken once; a bar moved later is not followed.
    announcer_->move(bar->pos());
}

void ProgressStrip::announce(const QString& text) { announcer_->announce(text); }
QString ProgressStrip::lastAnnouncement() const { return announcer_->lastText(); }

void ProgressStrip::notify(const char* operation) const {
    if (observer_ && !starting_) observer_(operation);
}

void ProgressStrip::hideOutcome() {
    // Before the first showOutcome the saved places are empty, and restoring them would shrink the
    // panel to nothing.
    if (!outcomeShown_) return;
    outcomeShown_ = false;
    // Cleared before the palette is reset below, or the palette change could make
    // ApplyOutcomeColours bring the outcome's colours back.
    holder_->setProperty(kOutcomeProperty, QVariant());
    holder_->setAutoFillBackground(false);
    holder_->setPalette(QPalette()); // inherits again, as before
    holder_->setGeometry(holderHome_);
    label_->setText(captionHome_);
    label_->adjustSize();
    label_->move(labelHome_);
    label_->setAccessibleName(QString());
    label_->setToolTip(QString());
}

void ProgressStrip::showOutcome(const QString& caption, CheckOutcome outcome) {
    // Only the first of several outcomes in a row saves these. A second one would otherwise record
    // the widened panel and the outcome's text as the state to return to.
    if (!outcomeShown_) {
        holderHome_ = holder_->geometry();
        labelHome_ = label_->pos();
        captionHome_ = label_->text();
    }
    outcomeShown_ = true;
    // From the strip's left edge to the panel's right one, and over both heights.
    const QRect strip = picture_->geometry();
    // Both rectangles must be in the same parent's coordinates. QRect's corners are inclusive, so
    // right() and bottom() go in unchanged: a strip from x = 10 and a panel ending at x = 309 give
    // a width of 300.
    const QRect over(QPoint(std::min(strip.left(), holderHome_.left()), std::min(strip.top(), holderHome_.top())),
                     QPoint(holderHome_.right(), std::max(strip.bottom(), holderHome_.bottom())));
    holder_->setGeometry(over);
    // Set before FollowPalette is called, since its callback reads the outcome from here.
    holder_->setProperty(kOutcomeProperty, int(outcome));
    holder_->setAutoFillBackground(true);
    FollowPalette(holder_, "outcome", [holder = holder_] { ApplyOutcomeColours(holder); });
    // The panel now overlaps the bar and must lie above it.
    holder_->raise();

    // Leaves 4 pixels on each side: a panel 300 wide has room for 292, and a label of just that
    // width is not elided and starts at x = 4.
    const int room = over.width() - 8;
    const QFontMetrics metrics = label_->fontMetrics();
    const QString shown = metrics.horizontalAdvance(caption) > room ? metrics.elidedText(caption, Qt::ElideMiddle, room)
                                                                    : caption;
    label_->setText(shown);
    label_->adjustSize();
    // Emptied when the caption fits, so that the full text of an earlier, longer caption does not
    // linger.
    label_->setAccessibleName(shown == caption ? QString() : caption);
    label_->setToolTip(shown == caption ? QString() : caption);
    // A label taller than the panel starts at its top edge and loses only its lower part.
    label_->move((over.width() - label_->width()) / 2, std::max(0, (over.height() - label_->height()) / 2));
    notify("showOutcome");
}

void ProgressStrip::setCaption(const QString& caption) {
    // Must come before the centring below, which would otherwise use the widened panel's width and
    // the outcome's label height position.
    hideOutcome();
    label_->setText(caption);
    label_->adjustSize();
    label_->move((holder_->width() - label_->width()) / 2, label_->y());
    notify("setCaption");
}

void ProgressStrip::start(const QString& caption) {
    starting_ = true; // observers see the one operation, not its steps
    setCaption(caption);
    clear();
    // Reset before the last notify, which would otherwise be swallowed as well.
    starting_ = false;
    // Paints the emptied bar at once instead of waiting for the event loop.
    picture_->repaint();
    notify("start");
}

void ProgressStrip::clear() {
    hideOutcome();
    picture_->clearDrawing();
    notify("clear");
}

void ProgressStrip::draw(double fraction) {
    // Even a fraction that adds nothing to the bar ends a shown outcome and is reported to the
    // observer.
    hideOutcome();
    picture_->drawBar(fraction);
    notify("draw");
}

void ProgressStrip::fill() {
    hideOutcome();
    picture_->drawBar(1.0);
    notify("fill");
}

double ProgressStrip::drawnFraction() const { return picture_->drawnFraction(); }
// While an outcome is shown this is the text on the label, so possibly the elided one.
QString ProgressStrip::caption() const { return label_->text(); }
