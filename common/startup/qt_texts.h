// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Qt's own texts in Simplified Chinese, like the rest of the interface, whatever the
// locale: the file dialogs' captions and buttons, the text boxes' context menus, the
// standard buttons. They come from Qt's catalogue qtbase_zh_CN.qm in folder (Qt's
// translations folder when empty; Debian ships it in qt6-translations-l10n). Where it
// is missing Qt's texts stay English and nothing else changes. What Qt writes by the
// system's locale instead (the file list's sizes and dates) stays the user's. Call once
// the QApplication exists and before the first window; a later call replaces the
// catalogue an earlier one loaded. True when it was loaded.
bool LoadQtChineseTexts(const QString& folder = QString());
