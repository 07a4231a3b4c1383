// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window layouts are drawn in twips: 15 to a pixel at 96 dots per inch, rounded to
// the nearest whole pixel.
constexpr int TwipsToPixels(int twips) { return (twips + 7) / 15; }
