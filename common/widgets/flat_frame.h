// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// A thin flat frame in place of the sunken edge, in the palette's colours (followed when
// the palette changes), with a visible focus ring on the controls that take focus.
void MakeFlat(QWidget* control);
