// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Input files for the Qt tests, by Qt path, and the drag that drops them.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace testfiles {

// BYTES as the whole of PATH; false when it cannot be opened or written whole.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The file the window tests open Kestrune on: 样例.txt (a Chinese name) holding "abc",
// in DIR. Its path, or an empty string when it could not be written.
inline QString WriteSample(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("样例.txt"));
    return WriteFile(path, "abc") ? path : QString();
}

// What a file manager's drag of PATHS carries: their file URLs.
inline std::unique_ptr<QMimeData> FileList(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

} // namespace testfiles
