// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrune_menu.h"

// Defines the menu entry in one place; the list below wraps it, so both agree.
MenuEntry KestruneMenuEntry() { return {QStringLiteral("Kestrune"), QStringLiteral("&Kestrune"), MenuEntry::Command::Plain, {}}; }

QList<MenuEntry> KestruneMenuEntries() { return {KestruneMenuEntry()}; }
