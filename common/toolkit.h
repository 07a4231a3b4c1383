#pragma once

class QWidget;

// Window-toolkit helpers shared by both programs.

// Keeps the window above ordinary windows (on) or puts it back among them, without
// moving or resizing it.
void SetTopmost(QWidget* window, bool on);
// A thin flat frame in place of the sunken edge.
void MakeFlat(QWidget* control);
// Tahoma 8, neither bold nor italic, on the form and every control in it. Where Tahoma
// is missing Qt substitutes, and CJK glyphs come from the fallback fonts.
void SetFormFont(QWidget* form);
