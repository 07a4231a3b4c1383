// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hashed_files.h"

class QWidget;

// 保存为校验列表...: asks where (the save dialog, MD5SUMS in the first file's folder to
// begin with), writes the list on a thread of its own and then says in a message box how
// it went, the files left out counted. Both boxes go through the dialog seams. The save
// belongs to owner: closing it abandons a list still being written, and the old one stays.
void SaveHashedFiles(QWidget* owner, HashedFiles& files);
