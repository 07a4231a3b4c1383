// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// A 2-pixel ring in the palette's highlight colour around the control while it has the
// focus, for controls whose own look hides it (flat style sheets, default buttons,
// read-only text areas). The ring is drawn outside the control, over none of its text.
void ShowFocus(QWidget* control);
