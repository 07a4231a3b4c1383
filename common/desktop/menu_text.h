// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Text forms the context-menu files need.

// The menu text as the file managers show it: access-key "&" dropped, "&&" kept as "&".
QString MenuCaptionText(const QString& caption);

// One Exec argument quoted as the Desktop Entry Specification asks (double quotes with
// backslash escapes when needed, "%%" for "%"), before the string-value escaping.
QString DesktopExecArg(const QString& arg, bool alwaysQuote = false);
// A desktop-entry string value: "\\", "\n", "\t", "\r" escapes, "\s" for a leading space.
QString DesktopStringValue(const QString& text);
// Whether text holds a character that a desktop-entry value has no escape for.
bool HasBareControl(const QString& text);
// A POSIX shell word in single quotes.
QString ShellSingleQuote(const QString& text);
