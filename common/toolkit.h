// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLabel>
#include <functional>

class QPalette;
class QWidget;

// Window-toolkit helpers shared by both programs.

// The window layouts are drawn in twips: 15 to a pixel at 96 dots per inch, rounded to
// the nearest whole pixel.
constexpr int TwipsToPixels(int twips) { return (twips + 7) / 15; }
// A read-only box in the button-face colour, as the layouts show their result boxes. The
// colour follows the palette when the theme changes while the program runs.
void UseButtonFaceBase(QWidget* box);

// Keeps the window above ordinary windows (on) or puts it back among them, without
// moving or resizing it.
void SetTopmost(QWidget* window, bool on);
// A thin flat frame in place of the sunken edge, in the palette's colours (followed when
// the palette changes), with a visible focus ring on the controls that take focus.
void MakeFlat(QWidget* control);
// Tahoma 8, neither bold nor italic, on the form and every control in it. Where Tahoma
// is missing Qt substitutes, and CJK glyphs come from the fallback fonts.
void SetFormFont(QWidget* form);

// --- colours and themes -------------------------------------------------------------

// WCAG 2 contrast ratio of two opaque colours, 1 (same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// The least contrast WCAG asks of body text.
inline constexpr double kReadableContrast = 4.5;
// A link colour readable on the palette's window colour: the classic blue where it is
// (every light palette), else the palette's own link colour where that is, else blue
// lightened (or darkened) until it is.
QColor ReadableLinkColour(const QPalette& palette);
// Calls apply now and again whenever the palette the widget takes from its parent or the
// application changes (a theme switched while the program runs). Each key holds one
// function per widget; a later call with the same key replaces it.
void FollowPalette(QWidget* widget, const char* key, std::function<void()> apply);
// The palette a widget would have without colours of its own: its parent's, or the
// application's for a window.
QPalette InheritedPalette(const QWidget* widget);

// --- keyboard and screen readers ----------------------------------------------------

// A 2-pixel ring in the palette's highlight colour around the control while it has the
// focus, for controls whose own look hides it (flat style sheets, default buttons,
// read-only text areas). The ring is drawn outside the control, over none of its text.
void ShowFocus(QWidget* control);
// Exposes a top-level window of our own class to screen readers as a window (a frame),
// as Qt does for QMainWindow; a plain top-level QWidget would be exposed as a client
// area. Call it first in the window's constructor.
void ExposeAsWindow(QWidget* window);

// A link drawn as underlined text that takes the focus (Tab, click) and opens with a
// click, Enter or Space, and is exposed to screen readers as a link with a press action.
// Its colour is ReadableLinkColour of the palette around it, followed on theme changes.
class LinkLabel : public QLabel {
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
    void setOnActivate(std::function<void()> onActivate) { onActivate_ = std::move(onActivate); }
    // What a click, Enter, Space and the screen reader's press action do.
    void activate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onActivate_;
};
