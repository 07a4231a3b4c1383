// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Exposes a top-level window of our own class to screen readers as a window (a frame),
// as Qt does for QMainWindow; a plain top-level QWidget would be exposed as a client
// area. Call it first in the window's constructor.
void ExposeAsWindow(QWidget* window);
// Puts in the factory that gives our widgets their screen-reader interfaces (links,
// windows and the ones of screen_reader.h). Every function that marks a widget for it
// calls this first.
void InstallAccessibleFactory();
