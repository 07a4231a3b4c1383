// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menu_entry.h"

#include <QList>

// The tool's file-manager entries. 0: CalcMD5 (the selected files' MD5 in one window),
// 1: CopyMD5 (the MD5 to the clipboard, no window), 2: CheckMD5 (checks a checksum list),
// 3: CreateMD5 (writes a checksum list of the selected files and folders, one run).
MenuEntry PindlowMenuEntry(int number);
// The entries behind one box of the options dialog: 0 (计算 MD5) adds and removes
// CalcMD5, CheckMD5 and CreateMD5 together, 1 (复制 MD5到剪贴板) CopyMD5.
QList<MenuEntry> PindlowMenuEntries(int box);
