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

QString OpenFilesAnswer(const QStringList& chosen) {
    QString answer;
    if (chosen.size() == 1) {
        answer = chosen.first() + QChar(u'\0');
    } else if (chosen.size() > 1) {
        // The folder all of them are in. Files from several folders (typed absolute names,
        // a recent-files view) get the deepest folder they share, and names relative to it,
        // so the caller's folder + "/" + name still gives each chosen file.
        QString folder = QFileInfo(chosen.first()).absolutePath();
        for (const QString& path : chosen)
            while (folder != QStringLiteral("/") && !path.startsWith(folder + QChar(u'/')))
                folder = QFileInfo(folder).absolutePath();
        const qsizetype skip = folder == QStringLiteral("/") ? 1 : folder.size() + 1;
        answer = folder + QChar(u'\0');
        for (const QString& path : chosen) answer += path.mid(skip) + QChar(u'\0');
        answer += QChar(u'\0');
    }
    if (answer.size() < kOpenFilesBuffer) answer += QString(kOpenFilesBuffer - answer.size(), QChar(u' '));
    return answer;
}

QString ShowOpenFiles(QWidget* owner, const QString& title) {
    return OpenFilesAnswer(AskForFiles(owner, title, QStringLiteral("所有文件 (*)"), true));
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
