// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFileDialog;
class QMessageBox;
class QWidget;

// The open-file dialogs, message boxes and link opener of both programs. Each goes
// through a hook that tests replace, so no test ever opens a real modal window.
namespace dialogs {

// Checker: one existing file, filter "所有文件(*.*)"; its full path, or "" on cancel.
QString ShowOpenFile(QWidget* owner, const QString& title);

// Tool: several existing files, filter "所有文件"; their full paths in the order the
// dialog gives them, none on cancel.
QStringList ShowOpenFiles(QWidget* owner, const QString& title);

// The dialog the two above show (multi: the tool's), built but not shown.
std::unique_ptr<QFileDialog> BuildOpenFileDialog(QWidget* owner, const QString& title, bool multi);
// Tool: where to save a file, starting at defaultPath (its folder and name); asks before
// replacing an existing file. The chosen absolute path, or "" on cancel.
QString ShowSaveFile(QWidget* owner, const QString& title, const QString& defaultPath);

enum class MsgIcon { None, Information, Warning };
// Modal box with one OK button.
void ShowMessage(QWidget* owner, const QString& text, const QString& title, MsgIcon icon);
// The box ShowMessage shows, built but not shown (tests look at it without opening it).
std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, const QString& text, const QString& title, MsgIcon icon);

// Opens an address in the user's browser; false when nothing could take it.
bool OpenUrl(const QString& url);

// Test hooks. An empty function puts the real dialog back.
// The file hook gets (owner, title, filter, multiSelect) and returns the chosen absolute
// paths; an empty list is a cancel.
using FileDialogHook = std::function<QStringList(QWidget*, const QString&, const QString&, bool)>;
// The save hook gets (owner, title, defaultPath) and returns the chosen path; "" is a cancel.
using SaveDialogHook = std::function<QString(QWidget*, const QString&, const QString&)>;
using MessageHook = std::function<void(QWidget*, const QString&, const QString&, MsgIcon)>;
using UrlHook = std::function<bool(const QString&)>;
void SetFileDialogHook(FileDialogHook hook);
void SetSaveDialogHook(SaveDialogHook hook);
void SetMessageHook(MessageHook hook);
void SetUrlHook(UrlHook hook);

} // namespace dialogs
