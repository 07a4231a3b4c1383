// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// Each program's own window icon.
enum class AppIconId { Kestrune, Pindlow };
QIcon AppIcon(AppIconId id);
