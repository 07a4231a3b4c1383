// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menu_entry.h"

#include <QString>

// The per-user places where the Linux file managers we know look for context-menu
// entries, one store each.
enum class MenuStore { Dolphin, Nemo, FileManagerActions, Nautilus, Caja, Thunar };
inline constexpr MenuStore kMenuStores[] = {MenuStore::Dolphin,  MenuStore::Nemo, MenuStore::FileManagerActions,
                                            MenuStore::Nautilus, MenuStore::Caja, MenuStore::Thunar};

// Base folders of the stores: $XDG_DATA_HOME and $XDG_CONFIG_HOME, or their defaults
// under $HOME when unset or not absolute.
struct MenuRoots {
    QString dataHome;
    QString configHome;
};
MenuRoots DefaultMenuRoots();

// Where the entry's file lives in one store (empty when the caption or verb cannot name
// a file). For a store that does not carry the entry, where a file of ours would be
// removed from.
QString MenuFilePath(MenuStore store, const MenuEntry& entry, const MenuRoots& roots);

// Whether adding writes the entry to that store: always for an entry without name filters;
// with them, only where the file manager picks files by name (Nemo, the file-manager
// actions). Dolphin and Thunar pick by MIME type alone, and the shared MIME database has no
// type for checksum lists; the scripts of Nautilus and Caja are offered for every file.
bool MenuStoreCarries(MenuStore store, const MenuEntry& entry);

// Nautilus and Caja run scripts; the others read key files.
inline bool IsScriptStore(MenuStore store) { return store == MenuStore::Nautilus || store == MenuStore::Caja; }
