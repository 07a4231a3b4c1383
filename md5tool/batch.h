// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QMimeData;

// The text pieces of one result block and the file list of a drop, kept free of any
// window so they can be checked on their own.
namespace batch {

inline const QString kFailedDigest = QStringLiteral("无法获取这个文件的MD5值。") + QString(7, u' ');
inline const QString kFailedSize = QStringLiteral("无法获取文件大小。");

// The last component of a path; one trailing "/" is ignored.
QString LastPathPart(const QString& path);
// The path as the box shows it: first character upper-cased, control characters (a name
// may hold line breaks) shown as "?" so no name can forge a line of its own.
QString ShownPath(const QString& path);
// The digest as 32 hex digits, upper case unless lower; the aligned failure text for none.
QString DigestText(const std::array<std::uint8_t, 16>* digest, bool lower);
// "<bytes>字节", or the failure text for a negative length.
QString SizeText(qint64 length);
// One block, ending in CR LF: three lines, or the brief one-line form.
QString ResultBlock(const QString& shownPath, const QString& digestText, const QString& sizeText, bool easyMode);

// Local paths of a drop, in the drop's order; empty when it carries no file list.
bool HasFileList(const QMimeData* data);
QStringList DroppedPaths(const QMimeData* data);

} // namespace batch
