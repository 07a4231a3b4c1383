// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Puts in the factory that gives our widgets their screen-reader interfaces (links,
// windows and the ones of screen_reader.h). Every function that marks a widget for it
// calls this first.
void InstallAccessibleFactory();
