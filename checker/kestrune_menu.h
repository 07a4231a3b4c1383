// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menu_entry.h"

#include <QList>

// The checker's one file-manager entry: starts the checker on the clicked file.
MenuEntry KestruneMenuEntry();
// The entries behind the options dialog's 添加到右键菜单 box: that one.
QList<MenuEntry> KestruneMenuEntries();
