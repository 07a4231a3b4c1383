// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch.h"

#include "filesys.h"
#include "paths.h"

#include <QMimeData>
#include <QUrl>

namespace batch {

QString LastPathPart(const QString& path) {
    QStringView text = path;
    if (text.endsWith(u'/')) text.chop(1);
    // "/a/b/" loses its final slash and gives "b"; "a" has no slash and comes back whole; "/"
    // alone gives an empty text.
    const qsizetype slash = text.lastIndexOf(u'/');
    return (slash < 0 ? text : text.mid(slash + 1)).toString();
}

QString ShownPath(const QString& path) {
    QString shown = DisplayPath(path);
    if (!shown.isEmpty()) {
        const QString first = shown.left(1).toUpper();
        // Upper-casing can lengthen the text: "ß" becomes "SS", which has to be spliced in rather
        // than written over one unit.
        if (first.size() == 1) shown[0] = first.at(0);
        else shown = first + shown.mid(1);
    }
    // Replaces unit for unit, so the length stays: "a\nb" becomes "a?b".
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
    return shown;
}

QString DigestText(const std::array<std::uint8_t, 16>* digest, bool lower) {
    if (!digest) return kFailedDigest;
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    // Starts uninitialized; the loop must fill all 32 places, two for each of the 16 bytes, high
    // half first: 0x3F gives "3F".
    QString text(32, Qt::Uninitialized);
    QChar* out = text.data();
    for (std::uint8_t byte : *digest) {
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 15]);
    }
    return text;
}

QString SizeText(qint64 length) {
    return length < 0 ? kFailedSize : QString::number(length) + QStringLiteral("字节");
}

// Nothing is cleaned here, so shownPath must already have been through ShownPath.
QString ResultBlock(const QString& shownPath, const QString& digestText, const QString& sizeText, bool easyMode) {
    static const QString crlf = QStringLiteral("\r\n");
    if (easyMode) return digestText + QStringLiteral("  ") + sizeText + QStringLiteral("  ") + LastPathPart(shownPath) + crlf;
    return shownPath + crlf + digestText + crlf + QStringLiteral("文件大小 ") + sizeText + crlf;
}

bool HasFileList(const QMimeData* data) { return data && data->hasFormat(QStringLiteral("text/uri-list")); }

QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    // Also covers a null data, before urls() is called on it.
    if (!HasFileList(data)) return paths;
    for (const QUrl& url : data->urls()) {
        // Other URLs are skipped, so the list can be empty even when HasFileList is true.
        if (url.isLocalFile()) paths << PathFromNative(LocalFileBytes(url));
    }
    return paths;
}

} // namespace batch
