#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The open-file dialogs, message boxes and link opener of both programs. Each goes
// through a hook that tests replace, so no test ever opens a real modal window.
namespace mod_Dialog {

// Checker: one existing file, filter "所有文件(*.*)"; its full path, or "" on cancel.
QString ShowOpenFile(QWidget* owner, const QString& title);

// Tool: several files. The answer has the multi-select buffer form: one file gives
// "path" NUL; several give "folder" NUL "name" NUL ... "name" NUL NUL; then blanks up
// to kOpenFilesBuffer characters. Cancel gives kOpenFilesBuffer blanks. A selection
// too long for the buffer is not cut: the answer is then simply longer than the buffer
// (no padding), so the caller's split still yields every chosen name.
inline constexpr int kOpenFilesBuffer = 4096;
QString ShowOpenFiles(QWidget* owner, const QString& title);
// The buffer form of a list of absolute paths, as ShowOpenFiles builds it.
QString OpenFilesAnswer(const QStringList& chosen);

enum class MsgIcon { None, Information, Warning };
// Modal box with one OK button.
void ShowMessage(QWidget* owner, const QString& text, const QString& title, MsgIcon icon);

// Opens an address in the user's browser; false when nothing could take it.
bool OpenUrl(const QString& url);

// Test hooks. An empty function puts the real dialog back.
// The file hook gets (owner, title, filter, multiSelect) and returns the chosen absolute
// paths; an empty list is a cancel.
using FileDialogHook = std::function<QStringList(QWidget*, const QString&, const QString&, bool)>;
using MessageHook = std::function<void(QWidget*, const QString&, const QString&, MsgIcon)>;
using UrlHook = std::function<bool(const QString&)>;
void SetFileDialogHook(FileDialogHook hook);
void SetMessageHook(MessageHook hook);
void SetUrlHook(UrlHook hook);

} // namespace mod_Dialog
