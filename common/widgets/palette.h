// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <functional>

class QPalette;
class QWidget;

// Calls apply now and again whenever the palette the widget takes from its parent or the
// application changes (a theme switched while the program runs). Each key holds one
// function per widget; a later call with the same key replaces it.
void FollowPalette(QWidget* widget, const char* key, std::function<void()> apply);
// The palette a widget would have without colours of its own: its parent's, or the
// application's for a window.
QPalette InheritedPalette(const QWidget* widget);
// A read-only box in the button-face colour, as the layouts show their result boxes. The
// colour follows the palette when the theme changes while the program runs.
void UseButtonFaceBase(QWidget* box);

// WCAG 2 contrast ratio of two opaque colours, 1 (same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// The least contrast WCAG asks of body text.
inline constexpr double kReadableContrast = 4.5;
// A link colour readable on the palette's window colour: the classic blue where it is
// (every light palette), else the palette's own link colour where that is, else blue
// lightened (or darkened) until it is.
QColor ReadableLinkColour(const QPalette& palette);
