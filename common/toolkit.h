#pragma once

class QWidget;

// Window-toolkit helpers shared by both programs.

// The window layouts are drawn in twips: 15 to a pixel at 96 dots per inch, rounded to
// the nearest whole pixel.
constexpr int TwipsToPixels(int twips) { return (twips + 7) / 15; }
// A read-only box in the button-face colour, as the layouts show their result boxes.
void UseButtonFaceBase(QWidget* box);

// Keeps the window above ordinary windows (on) or puts it back among them, without
// moving or resizing it.
void SetTopmost(QWidget* window, bool on);
// A thin flat frame in place of the sunken edge.
void MakeFlat(QWidget* control);
// Tahoma 8, neither bold nor italic, on the form and every control in it. Where Tahoma
// is missing Qt substitutes, and CJK glyphs come from the fallback fonts.
void SetFormFont(QWidget* form);
