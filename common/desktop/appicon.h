// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

class QWidget;

// Each program's own window icon.
enum class AppIconId { Kestrune, Pindlow };
QIcon AppIcon(AppIconId id);

// Gives WINDOW its icon once its first frame is on the screen (or a moment after it is
// shown, should it not be drawn, as when it starts minimised): decoding the PNGs and
// sending them to the X server would otherwise come between the map and that frame.
void GiveIconAfterFirstFrame(QWidget* window, AppIconId id);
