// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

class QWidget;

// Tahoma 8, neither bold nor italic, on the window and every control in it. Where Tahoma
// is missing Qt substitutes, and CJK glyphs come from the fallback fonts.
void ApplyWindowFont(QWidget* window);
// The size a control needs so that its caption shows whole in the font it is drawn in,
// as its style lays the caption out: its own size where that is enough already. Push
// buttons and plain labels by their text, check boxes and options by their style's size
// hint across and their text upright; one-line boxes by the height of a line.
QSize CaptionFit(QWidget* control);
// The layouts are drawn for one font; a desktop font or a fallback face may be larger.
// Grows every control placed by hand in window (and in its frames and panels) to its
// CaptionFit, moves what stands to the right of or below a grown control along by as
// much, so the layout's gaps stay, and grows the frames and the window as far as their
// contents now reach past the layout's farthest control, so their margins stay. Where
// every caption fits, nothing moves. Parts laid out by a QLayout are left to it.
void FitCaptions(QWidget* window);
