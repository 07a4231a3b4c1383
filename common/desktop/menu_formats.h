// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menu_entry.h"
#include "menu_stores.h"

#include <QString>

#include <optional>
#include <sys/types.h>

// The file that carries an entry in one store, in that file manager's own format:
// KDE service menus (Dolphin), Nemo actions, the file-manager actions of caja-actions,
// FileManager-Actions and PCManFM, Thunar's Send To entries, and the scripts of Nautilus
// and Caja (menu_script.h). Nothing when the format cannot carry the program path
// unchanged.
std::optional<QString> MenuFileText(MenuStore store, const MenuEntry& entry, const QString& program);

// The line by which a file in that store is known as the entry's own: a key of ours in
// the key files, a comment in the scripts. Every file MenuFileText writes holds it.
QString MenuFileMarker(MenuStore store, const MenuEntry& entry);

// The file's permission bits.
mode_t MenuFileMode(MenuStore store);
