// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace dialogs {
namespace {
// The hooks are test seams only; production code never sets them.
FileDialogHook& FileHook() {
    static FileDialogHook hook;
    return hook;
}
MessageHook& MsgHook() {
    static MessageHook hook;
    return hook;
}
UrlHook& LinkHook() {
    static UrlHook hook;
    return hook;
}

QStringList AskForFiles(QWidget* owner, const QString& title, const QString& filter, bool multi) {
    if (FileHook()) return FileHook()(owner, title, filter, multi);
    QFileDialog dialog(owner, title);
    dialog.setNameFilter(filter);
    // The type list shows the description only; the pattern in the last brackets matches.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!multi) dialog.setOption(QFileDialog::ReadOnly, true);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}
} // namespace

void SetFileDialogHook(FileDialogHook hook) { FileHook() = std::move(hook); }
void SetMessageHook(MessageHook hook) { MsgHook() = std::move(hook); }
void SetUrlHook(UrlHook hook) { LinkHook() = std::move(hook); }

QString ShowOpenFile(QWidget* owner, const QString& title) {
    // Shown as "所有文件(*.*)" but matching "*": on Linux most files have no dot in their name.
    const QStringList chosen = AskForFiles(owner, title, QStringLiteral("所有文件(*.*) (*)"), false);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList ShowOpenFiles(QWidget* owner, const QString& title) {
    return AskForFiles(owner, title, QStringLiteral("所有文件 (*)"), true);
}

void ShowMessage(QWidget* owner, const QString& text, const QString& title, MsgIcon icon) {
    if (MsgHook()) {
        MsgHook()(owner, text, title, icon);
        return;
    }
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(owner, text, title, icon);
    box->exec();
}

std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, const QString& text, const QString& title, MsgIcon icon) {
    auto box = std::make_unique<QMessageBox>(icon == MsgIcon::Information ? QMessageBox::Information
                                             : icon == MsgIcon::Warning   ? QMessageBox::Warning
                                                                          : QMessageBox::NoIcon,
                                             title, text, QMessageBox::Ok, owner);
    // The button reads as the rest of the interface does; Qt's own caption is English
    // unless a translation of Qt happens to be installed and loaded.
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    return box;
}

bool OpenUrl(const QString& url) {
    if (LinkHook()) return LinkHook()(url);
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace dialogs
