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
    // Built on first use, so a setter can run before this file's other statics exist. The
    // reference lets the setter assign the same object that the dialogs test.
    static FileDialogHook hook;
    return hook;
}
SaveDialogHook& SaveHook() {
    static SaveDialogHook hook;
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

// Shown as "所有文件(*.*)" but matching "*": on Linux most files have no dot in their name.
QString FilterFor(bool multi) {
    // The last brackets hold the real pattern, so the second text shows as 所有文件(*.*) and matches
    // *. A hook gets the string with both brackets.
    return multi ? QStringLiteral("所有文件 (*)") : QStringLiteral("所有文件(*.*) (*)");
}

QStringList AskForFiles(QWidget* owner, const QString& title, bool multi) {
    // The hook is asked before a dialog is built, and its list goes back unchanged.
    if (FileHook()) return FileHook()(owner, title, FilterFor(multi), multi);
    // The dialog has a parent as well as this pointer. Deleting it on return takes it off the
    // parent's child list, so it is not deleted twice.
    const std::unique_ptr<QFileDialog> dialog = BuildOpenFileDialog(owner, title, multi);
    if (dialog->exec() != QDialog::Accepted) return {};
    return dialog->selectedFiles();
}
} // namespace

std::unique_ptr<QFileDialog> BuildOpenFileDialog(QWidget* owner, const QString& title, bool multi) {
    auto dialog = std::make_unique<QFileDialog>(owner, title);
    dialog->setNameFilter(FilterFor(multi));
    // The type list shows the description only; the pattern in the last brackets matches.
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    // Both modes accept only files that exist; ExistingFiles also lets the user pick more than
    // one.
    dialog->setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!multi) dialog->setOption(QFileDialog::ReadOnly, true);
    return dialog;
}

void SetFileDialogHook(FileDialogHook hook) { FileHook() = std::move(hook); }
void SetSaveDialogHook(SaveDialogHook hook) { SaveHook() = std::move(hook); }
void SetMessageHook(MessageHook hook) { MsgHook() = std::move(hook); }
void SetUrlHook(UrlHook hook) { LinkHook() = std::move(hook); }

QString ShowOpenFile(QWidget* owner, const QString& title) {
    const QStringList chosen = AskForFiles(owner, title, false);
    // first() needs a list with an entry, so a cancel is turned into a null string here.
    return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList ShowOpenFiles(QWidget* owner, const QString& title) { return AskForFiles(owner, title, true); }

QString ShowSaveFile(QWidget* owner, const QString& title, const QString& defaultPath) {
    if (SaveHook()) return SaveHook()(owner, title, defaultPath);
    QFileDialog dialog(owner, title, defaultPath);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet. The question before replacing a
    // file is Qt's default for AcceptSave, and setting DontConfirmOverwrite would drop it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("所有文件 (*)"));
    // An absolute path sets both folder and name: /tmp/a.txt opens /tmp with a.txt filled in.
    dialog.selectFile(defaultPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void ShowMessage(QWidget* owner, const QString& text, const QString& title, MsgIcon icon) {
    // With a hook set no box is built, and the call returns as soon as the hook does.
    if (MsgHook()) {
        MsgHook()(owner, text, title, icon);
        return;
    }
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(owner, text, title, icon);
    box->exec();
}

std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, const QString& text, const QString& title, MsgIcon icon) {
    // MsgIcon::None, like any value other than the two tested, gives a box without an icon.
    auto box = std::make_unique<QMessageBox>(icon == MsgIcon::Information ? QMessageBox::Information
                                             : icon == MsgIcon::Warning   ? QMessageBox::Warning
                                                                          : QMessageBox::NoIcon,
                                             title, text, QMessageBox::Ok, owner);
    // The button reads as the rest of the interface does, also where Qt's own Chinese
    // texts are not installed (LoadQtChineseTexts).
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    return box;
}

bool OpenUrl(const QString& url) {
    // The hook's result is passed on as the success flag, so a test can play the case where
    // nothing takes the address.
    if (LinkHook()) return LinkHook()(url);
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace dialogs
