#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// The text pieces of one result block, kept free of any window so they can be checked
// on their own.
namespace batch {

inline const QString kFailedDigest = QStringLiteral("无法获取这个文件的MD5值。") + QString(7, u' ');
inline const QString kFailedSize = QStringLiteral("无法获取文件大小。");

// The last component of a path; one trailing "/" is ignored.
QString LastPathPart(const QString& path);
// folder "/" name, without doubling the separator of "/" itself.
QString JoinPath(const QString& folder, const QString& name);
// The path as the box shows it: first character upper-cased, control characters (a name
// may hold line breaks) shown as "?" so no name can forge a line of its own.
QString ShownPath(const QString& path);
// GetFileMD5's text, lower-cased on request, or the aligned failure text.
QString DigestText(const QString& digest, bool lower);
// "<bytes>字节", or the failure text for a negative length.
QString SizeText(qint64 length);
// One block, ending in CR LF: three lines, or the brief one-line form.
QString ResultBlock(const QString& shownPath, const QString& digestText, const QString& sizeText, bool easyMode);

// Every entry directly inside a folder that is not a folder itself (links followed),
// hidden ones included, in the order the directory listing gives them: regular files,
// FIFOs, sockets, devices and links that lead nowhere alike. Only regular files can be
// hashed; the others get the failure block, without ever being opened for reading.
QStringList FilesInFolder(const QString& folder);
// Local paths of a drop, in the drop's order; empty when it carries no file list.
bool HasFileList(const QMimeData* data);
QStringList DroppedPaths(const QMimeData* data);
// The multi-select dialog's answer as full paths (blanks at both ends removed first).
QStringList SplitOpenFilesAnswer(const QString& answer);

} // namespace batch
