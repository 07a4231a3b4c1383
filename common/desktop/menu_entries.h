// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menu_entry.h"
#include "menu_stores.h"

#include <QList>
#include <QString>

// Adds or removes a program's file-manager context-menu entries in every per-user store
// (menu_stores.h), all or nothing: when one file cannot be written or removed, every
// file and folder the call made is taken away again and every file it replaced or
// removed is back as it was, so the result always tells what the stores hold.
//
// Adding writes (or rewrites) each entry in every store that carries it, and takes any
// older file of ours out of a store that does not; it fails, changing nothing, when a
// store holds something of someone else's at the entry's name, or when a store's format
// cannot carry the program path unchanged. Files of ours are known by their marker line
// (menu_formats.h); nothing else is ever replaced or removed.
//
// The running program (ProgramPath in paths.h) and the default roots.
bool AddMenuEntries(const QList<MenuEntry>& entries);
// True when at least one store held one of the entries and nothing of theirs is left.
bool RemoveMenuEntries(const QList<MenuEntry>& entries);

// The same for an explicit program path and store roots. Adding also fails when the
// program path is not absolute.
bool AddMenuEntries(const QList<MenuEntry>& entries, const QString& programPath, const MenuRoots& roots);
bool RemoveMenuEntries(const QList<MenuEntry>& entries, const MenuRoots& roots);
