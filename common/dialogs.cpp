#include "dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace mod_Dialog {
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
    // "*" rather than "*.*": on Linux most files have no dot in their name.
    const QStringList chosen = AskForFiles(owner, title, QStringLiteral("所有文件(*.*)(*)"), false);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString OpenFilesAnswer(const QStringList& chosen) {
    QString answer;
    if (chosen.size() == 1) {
        answer = chosen.first() + QChar(u'\0');
    } else if (chosen.size() > 1) {
        answer = QFileInfo(chosen.first()).absolutePath() + QChar(u'\0');
        for (const QString& path : chosen) answer += QFileInfo(path).fileName() + QChar(u'\0');
        answer += QChar(u'\0');
    }
    if (answer.size() < kOpenFilesBuffer) answer += QString(kOpenFilesBuffer - answer.size(), QChar(u' '));
    return answer;
}

QString ShowOpenFiles(QWidget* owner, const QString& title) {
    return OpenFilesAnswer(AskForFiles(owner, title, QStringLiteral("所有文件(*)"), true));
}

void ShowMessage(QWidget* owner, const QString& text, const QString& title, MsgIcon icon) {
    if (MsgHook()) {
        MsgHook()(owner, text, title, icon);
        return;
    }
    QMessageBox box(icon == MsgIcon::Information ? QMessageBox::Information
                    : icon == MsgIcon::Warning   ? QMessageBox::Warning
                                                 : QMessageBox::NoIcon,
                    title, text, QMessageBox::Ok, owner);
    box.exec();
}

bool OpenUrl(const QString& url) {
    if (LinkHook()) return LinkHook()(url);
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace mod_Dialog
