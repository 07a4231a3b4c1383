#include "batch.h"

#include "dialogs.h"
#include "filesys.h"
#include "frm_main.h"
#include "mod_main.h"
#include "paths.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>

namespace batch {

QString LastPathPart(const QString& path) {
    QString text = path;
    if (text.endsWith(u'/')) text.chop(1);
    const qsizetype slash = text.lastIndexOf(u'/');
    return slash < 0 ? text : text.mid(slash + 1);
}

QString JoinPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString ShownPath(const QString& path) {
    QString shown = DisplayPath(path);
    shown = shown.left(1).toUpper() + shown.mid(1);
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
    return shown;
}

QString DigestText(const QString& digest, bool lower) {
    if (digest.isEmpty()) return kFailedDigest;
    return lower ? digest.toLower() : digest;
}

QString SizeText(qint64 length) {
    return length < 0 ? kFailedSize : QString::number(length) + QStringLiteral("字节");
}

QString ResultBlock(const QString& shownPath, const QString& digestText, const QString& sizeText, bool easyMode) {
    static const QString crlf = QStringLiteral("\r\n");
    if (easyMode) return digestText + QStringLiteral("  ") + sizeText + QStringLiteral("  ") + LastPathPart(shownPath) + crlf;
    return shownPath + crlf + digestText + crlf + QStringLiteral("文件大小 ") + sizeText + crlf;
}

namespace {
// Whether a listed entry is a folder, links followed. Where that cannot be told (a link
// to nothing, a loop, an entry gone since the listing, a folder we may list but not
// search) it is taken as no folder: it then gets the block that says it could not be
// read, rather than vanishing from the results.
bool ListedFolder(const QByteArray& native, unsigned char type) {
    if (type != DT_LNK && type != DT_UNKNOWN) return type == DT_DIR;
    struct stat st;
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

QStringList FilesInFolder(const QString& folder) {
    QStringList files;
    // readdir itself: its order, as the platform lists it, and the names as bytes, so a
    // name that is not valid UTF-8 is listed and opens.
    QByteArray dir = NativePath(folder);
    DIR* listing = ::opendir(dir.constData());
    if (!listing) return files;
    if (!dir.endsWith('/')) dir += '/';
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        const QByteArray native = dir + name;
        if (!ListedFolder(native, entry->d_type)) files << PathFromNative(native);
    }
    ::closedir(listing);
    return files;
}

bool HasFileList(const QMimeData* data) { return data && data->hasFormat(QStringLiteral("text/uri-list")); }

QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!HasFileList(data)) return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) paths << PathFromNative(LocalFileBytes(url));
    }
    return paths;
}

QStringList SplitOpenFilesAnswer(const QString& answer) {
    qsizetype from = 0, to = answer.size();
    while (from < to && answer.at(from) == u' ') ++from;
    while (to > from && answer.at(to - 1) == u' ') --to;
    if (from == to) return {};
    const QStringList pieces = answer.mid(from, to - from).split(QChar(u'\0'));
    const qsizetype highest = pieces.size() - 1;
    if (highest < 3) return {pieces.at(0)};
    QStringList paths;
    // The two empty pieces after the last name are left out.
    for (qsizetype i = 1; i <= highest - 2; ++i) paths << JoinPath(pieces.at(0), pieces.at(i));
    return paths;
}

} // namespace batch

void frm_Main::CalcFileMD5(const QString& strFileName) { Enqueue(strFileName); }

void frm_Main::CalcFileMD5FromDir(const QString& strDir) {
    for (const QString& path : batch::FilesInFolder(strDir)) CalcFileMD5(path);
}

void frm_Main::GetOleData(const QMimeData* OleData) {
    if (!batch::HasFileList(OleData)) return;
    // Taken out before yielding: the drag's data need not outlive the drop. The drop
    // returns at once; the files are hashed in the background, behind any batch still
    // running, and their blocks follow its blocks.
    const QStringList paths = batch::DroppedPaths(OleData);
    QCoreApplication::processEvents();
    BeginBatch();
    for (const QString& path : paths) {
        if (IsExistingFile(path))
            CalcFileMD5(path);
        else if (IsExistingFolder(path))
            CalcFileMD5FromDir(path);
    }
    EndBatch();
}

void frm_Main::cmdOpen_Click() {
    const QStringList chosen =
        batch::SplitOpenFilesAnswer(mod_Dialog::ShowOpenFiles(this, QStringLiteral("选择一个或多个文件")));
    if (chosen.isEmpty()) return;
    QCoreApplication::processEvents();
    BeginBatch();
    for (const QString& path : chosen) CalcFileMD5(path);
    EndBatch();
}
