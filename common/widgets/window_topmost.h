// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Keeps the window above ordinary windows (on) or puts it back among them, without
// moving or resizing it.
void SetTopmost(QWidget* window, bool on);
